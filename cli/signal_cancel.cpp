#include "cli/signal_cancel.h"

#include <atomic>
#include <utility>

namespace sundrel {

namespace {

// Only lock-free atomics are touched from the handler.
std::atomic<CancelToken*> cancel_target{nullptr};
volatile std::sig_atomic_t first_signal = 0;

static_assert(std::atomic<CancelToken*>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void cancel_on_signal(int number) {
    if (first_signal == 0) {
        first_signal = number;
    }
    if (CancelToken* token = cancel_target.load()) {
        token->cancel();
    }
}

}  // namespace

SignalCancel::SignalCancel(CancelToken& token) {
    first_signal = 0;
    cancel_target.store(&token);
    struct sigaction action {};
    action.sa_handler = cancel_on_signal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a read of the terminal for a question returns, and the question
    // is answered No. File reads and writes retry on EINTR.
    action.sa_flags = 0;
    for (auto [number, previous] :
         {std::pair{SIGINT, &previous_interrupt_}, std::pair{SIGTERM, &previous_terminate_}}) {
        sigaction(number, nullptr, previous);
        // A signal the process was started ignoring (a background job of a script)
        // stays ignored.
        if (previous->sa_handler != SIG_IGN) {
            sigaction(number, &action, nullptr);
        }
    }
}

SignalCancel::~SignalCancel() {
    sigaction(SIGINT, &previous_interrupt_, nullptr);
    sigaction(SIGTERM, &previous_terminate_, nullptr);
    cancel_target.store(nullptr);
}

int SignalCancel::signal() const {
    return first_signal;
}

int SignalCancel::exit_status() const {
    return first_signal == 0 ? 0 : 128 + first_signal;
}

}  // namespace sundrel
