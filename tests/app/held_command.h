#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "app/command_runner.h"

namespace sundrel::testing {

// A stand-in for a split or merge: on the worker it sends its reports, then waits until
// the test lets it go or the window cancels it, then runs `last` (a box, say) and ends.
// The worker shares its state, so a test that ends early leaves it nothing dangling.
class HeldCommand {
    struct State;
    std::shared_ptr<State> state_;  // first: the references below are into it

  public:
    HeldCommand() : state_(std::make_shared<State>()) {}

  private:
    struct State {
        std::vector<ProgressReport> reports;
        std::chrono::milliseconds report_gap{0};  // a pause after each report
        // Runs on the worker once let go; gives the outcome.
        std::function<CommandOutcome(const EngineContext&)> last = [](const EngineContext&) {
            return CommandOutcome::completed;
        };
        std::atomic<bool> started{false};
        std::atomic<bool> released{false};
        std::atomic<bool> saw_cancel{false};
        std::atomic<std::thread::id> worker{};
    };

  public:
    // Set these before job().
    std::vector<ProgressReport>& reports = state_->reports;
    std::function<CommandOutcome(const EngineContext&)>& last = state_->last;
    std::chrono::milliseconds& report_gap = state_->report_gap;

    CommandJob job() {
        return [state = state_](const EngineContext& context) {
            state->worker = std::this_thread::get_id();
            for (const ProgressReport& report : state->reports) {
                if (context.progress != nullptr) {
                    context.progress->report(report);
                }
                std::this_thread::sleep_for(state->report_gap);
            }
            state->started = true;
            while (!state->released && !context.cancel->cancelled()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (context.cancel->cancelled()) {
                state->saw_cancel = true;
                return CommandOutcome::cancelled;
            }
            return state->last(context);
        };
    }
    void release() { state_->released = true; }
    bool started() const { return state_->started; }
    bool saw_cancel() const { return state_->saw_cancel; }
    std::thread::id worker() const { return state_->worker; }
};

}  // namespace sundrel::testing
