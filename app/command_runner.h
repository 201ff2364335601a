#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "app/window_thread_bridge.h"
#include "engine/base/command_outcome.h"
#include "engine/base/engine_context.h"
#include "engine/base/progress.h"

namespace sundrel {

// A split or merge as the runner starts it, with the context it is to use.
using CommandJob = std::function<CommandOutcome(const EngineContext&)>;

// Runs one command at a time on a worker thread, so that the window's thread stays free
// for its events. Boxes and desktop calls of the command run on the thread that made
// the runner while the worker waits; progress and the end come back to that thread as
// signals.
class CommandRunner : public QObject {
    Q_OBJECT
  public:
    // `prompter` and `desktop` are used on the runner's own thread only; `files`,
    // `options` and `backup` by the command on the worker, so `options` must be safe to
    // read from any thread (the options are read once a piece).
    CommandRunner(Prompter& prompter, FileSystem& files, Desktop& desktop,
                  const OptionSource& options, SourceBackup& backup, QObject* parent = nullptr);
    // Cancels a running command and waits for its end, letting events run.
    ~CommandRunner() override;

    // False, and nothing starts, while a command runs.
    bool start(CommandJob job);
    bool running() const { return worker_.joinable(); }
    // Asks the running command to stop at its next block.
    void cancel() { cancel_->cancel(); }
    bool cancel_requested() const { return cancel_->cancelled(); }
    // Returns once no command runs; the thread's events run meanwhile.
    void wait();

    // The boxes the command opens; set its before_box to see them coming.
    BridgedPrompter& prompter() { return prompter_; }
    // What the running command made, once it reported its work finished; else empty.
    std::string made_path() { return relay_.made_path(); }

  signals:
    // The latest report since the last signal: reports that come faster than the
    // thread takes them are merged, never reordered.
    void progressed(const sundrel::ProgressReport& report);
    void finished(sundrel::CommandOutcome outcome);

  private:
    // Takes reports on the worker and hands the latest to the runner's thread.
    class Relay : public ProgressObserver {
      public:
        explicit Relay(CommandRunner& runner) : runner_(runner) {}
        void report(const ProgressReport& progress) override;
        void made(const std::string& path) override;
        std::string made_path();
        // The report waiting to be shown, if any; on the runner's thread.
        bool take(ProgressReport& progress);

      private:
        CommandRunner& runner_;
        std::mutex mutex_;
        ProgressReport latest_;
        bool waiting_ = false;
        std::string made_;
    };

    void deliver_progress();
    void end_command(CommandOutcome outcome);

    BridgedPrompter prompter_;
    BridgedDesktop desktop_;
    const OptionSource& options_;
    FileSystem& files_;
    SourceBackup& backup_;
    Relay relay_{*this};
    std::unique_ptr<CancelToken> cancel_ = std::make_unique<CancelToken>();
    std::thread worker_;
    std::atomic<bool> worker_done_{false};
};

}  // namespace sundrel
