#pragma once

#include <csignal>

#include "engine/base/progress.h"

namespace sundrel {

// While it lives, SIGINT (Ctrl-C) and SIGTERM cancel the command through `token`
// instead of ending the process, so that the command can clean up first. A signal
// interrupts a question waiting for the terminal, which then counts as No. The previous
// handlers come back at the end. One at a time.
class SignalCancel {
  public:
    explicit SignalCancel(CancelToken& token);
    ~SignalCancel();
    SignalCancel(const SignalCancel&) = delete;
    SignalCancel& operator=(const SignalCancel&) = delete;

    // The first signal that came, or 0.
    int signal() const;
    // The status a shell expects of a process a signal stopped, 128 + its number
    // (130 for SIGINT, 143 for SIGTERM); 0 when none came.
    int exit_status() const;

  private:
    struct sigaction previous_interrupt_ {};
    struct sigaction previous_terminate_ {};
};

}  // namespace sundrel
