#include "platform/detached_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/temp_dir.h"

namespace sundrel {
namespace {

using testing::read_file;
using testing::TempDir;

TEST(OpenerArgument, KeepsPathsFromBeingTakenForOptions) {
    EXPECT_EQ(opener_argument("/home/a/-dir"), "/home/a/-dir");
    EXPECT_EQ(opener_argument("-dir"), "./-dir");
    EXPECT_EQ(opener_argument("--help"), "./--help");
    EXPECT_EQ(opener_argument("dir"), "dir");
    EXPECT_EQ(opener_argument(""), "");
}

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
    start_detached({"sh", "-c", script});
    testing::write_file(gate, "");
    ASSERT_TRUE(eventually_exists(done));
    EXPECT_EQ(read_file(done), "ran\n");
}

TEST(StartDetached, AMissingProgramIsNoError) {
    start_detached({"sundrel-no-such-program-anywhere"});
    start_detached({});
}

}  // namespace
}  // namespace sundrel
