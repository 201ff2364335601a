/*
 * Tests for starting programs that outlive the call. opener_argument guards paths that begin with
 * "-". start_detached returns without waiting and takes a missing program or an empty command
 * without error. start_detached_watched reports whether a program failed within its patience. The
 * programs that keep running are shell scripts that wait for a gate file, which the test writes
 * only after the start has returned, and then report through a done file.
 */
#include "platform/detached_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace sundrel {
namespace {

using testing::read_file;
using testing::TempDir;

// A leading "-" gets "./" put before it; absolute paths, plain names and the empty string come
// back unchanged.
TEST(OpenerArgument, KeepsPathsFromBeingTakenForOptions) {
    EXPECT_EQ(opener_argument("/home/a/-dir"), "/home/a/-dir");
    EXPECT_EQ(opener_argument("-dir"), "./-dir");
    EXPECT_EQ(opener_argument("--help"), "./--help");
    EXPECT_EQ(opener_argument("dir"), "dir");
    EXPECT_EQ(opener_argument(""), "");
}

// Polls up to 500 times, 10 ms apart, so for about five seconds.
bool eventually_exists(const std::string& path) {
    for (int i = 0; i < 500; ++i) {
        if (std::filesystem::exists(path)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(StartDetached, ReturnsWithoutWaitingForTheProgram) {
    TempDir dir;
    const std::string gate = dir.file("gate");
    const std::string done = dir.file("done");
    // The program waits for the test, which would hang if the start waited for it.
    const std::string script = "while [ ! -e '" + gate + "' ]; do sleep 0.01; done; " +
                               "echo ran > '" + done + ".part' && mv '" + done + ".part' '" + done +
                               "'; echo noise; echo noise >&2";
    // The script writes done.part and then renames it, so done only ever appears whole.
    start_detached({"sh", "-c", script});
    testing::write_file(gate, "");
    ASSERT_TRUE(eventually_exists(done));
    EXPECT_EQ(read_file(done), "ran\n");
}

TEST(StartDetached, AMissingProgramIsNoError) {
    start_detached({"sundrel-no-such-program-anywhere"});
    start_detached({});
}

struct WatchCase {
    const char* title;
    std::vector<std::string> command;
    bool started;
};

// A program that fails at once is a failure; one that succeeds or still runs when the
// patience ends has started.
TEST(StartDetachedWatched, TellsAProgramThatFailsAtOnce) {
    // A patience of 5000 ms gives each short program time to end; only exit 0 counts as started.
    const WatchCase cases[] = {
        {"ends with 0", {"sh", "-c", "echo noise; exit 0"}, true},
        {"ends with 3", {"sh", "-c", "echo noise >&2; exit 3"}, false},
        {"killed", {"sh", "-c", "kill -9 $$"}, false},
        {"not found", {"sundrel-no-such-program-anywhere"}, false},
        {"nothing to run", {}, false},
    };
    for (const WatchCase& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(start_detached_watched(c.command, std::chrono::milliseconds(5000)), c.started);
    }
}

TEST(StartDetachedWatched, AProgramStillRunningCountsAsStartedAndRunsOn) {
    TempDir dir;
    const std::string gate = dir.file("gate");
    const std::string done = dir.file("done");
    const std::string script = "while [ ! -e '" + gate + "' ]; do sleep 0.01; done; " +
                               "echo ran > '" + done + ".part' && mv '" + done + ".part' '" + done +
                               "'; exit 1";
    // The script waits on the gate, so at 300 ms it is still running and counts as started; the
    // call must return well under 3 s, and the script's later exit 1 changes nothing.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(start_detached_watched({"sh", "-c", script}, std::chrono::milliseconds(300)));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3));
    testing::write_file(gate, "");
    ASSERT_TRUE(eventually_exists(done));
    EXPECT_EQ(read_file(done), "ran\n");
}

}  // namespace
}  // namespace sundrel
