// SIGINT and SIGTERM as a cancel, in this process.
#include "cli/signal_cancel.h"

#include <gtest/gtest.h>

#include <csignal>

namespace sundrel::testing {
namespace {

// volatile sig_atomic_t is the type a signal handler may write. It counts the calls that reach the
// handler installed before SignalCancel.
volatile std::sig_atomic_t earlier_handler_runs = 0;
extern "C" void earlier_handler(int) {
    earlier_handler_runs = earlier_handler_runs + 1;
}

TEST(SignalCancel, ASignalCancelsAndGivesTheShellsStatus) {
    struct Case {
        int number;
        int status;
    };
    // The shell's status for a signal is 128 plus its number: 130 for SIGINT (2), 143 for SIGTERM
    // (15).
    for (const Case c : {Case{SIGINT, 130}, Case{SIGTERM, 143}}) {
        SCOPED_TRACE(c.number);
        // Installed first, so the test can see SignalCancel replace it while it exists and put it
        // back when destroyed.
        std::signal(c.number, earlier_handler);
        earlier_handler_runs = 0;
        CancelToken token;
        {
            const SignalCancel signals(token);
            EXPECT_EQ(signals.signal(), 0);
            EXPECT_EQ(signals.exit_status(), 0);
            std::raise(c.number);
            EXPECT_TRUE(token.cancelled());
            // SIGINT + SIGTERM minus the current signal is the other one.
            std::raise(SIGINT + SIGTERM - c.number);  // a second one: the first counts
            EXPECT_EQ(signals.signal(), c.number);
            EXPECT_EQ(signals.exit_status(), c.status);
            EXPECT_EQ(earlier_handler_runs, 0);
        }
        // The handler from before is back.
        std::raise(c.number);
        EXPECT_EQ(earlier_handler_runs, 1);
        std::signal(c.number, SIG_DFL);
    }
}

TEST(SignalCancel, AnIgnoredInterruptStaysIgnored) {
    // Ignored before the SignalCancel exists, which must keep SIGINT ignored: the raise neither
    // cancels nor is recorded.
    std::signal(SIGINT, SIG_IGN);
    CancelToken token;
    {
        const SignalCancel signals(token);
        std::raise(SIGINT);
        EXPECT_FALSE(token.cancelled());
        EXPECT_EQ(signals.signal(), 0);
    }
    std::signal(SIGINT, SIG_DFL);
}

}  // namespace
}  // namespace sundrel::testing
