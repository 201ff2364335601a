// A merge handed something that is not a regular file as its manifest says at once
// that the manifest is wrong: it never waits on a FIFO nor reads a device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

#include "engine/base/messages.h"
#include "engine/manifest/piece_manifest.h"
#include "tests/engine/engine_fixture.h"

namespace sundrel::testing {
namespace {

class ManifestFileTest : public EngineTest {};

TEST_F(ManifestFileTest, OnlyARegularFileIsAManifest) {
    const std::string fifo = dir.file("pipe.qorvani");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, dir.path(), std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        prompter = ScriptedPrompter();
        auto merging = std::async(std::launch::async, [&] { return merge(path); });
        if (merging.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Release a reader that waits for a writer, so the test ends.
            const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) {
                close(writer);
            }
            merging.wait();
            ADD_FAILURE() << "the merge waited on the manifest";
            continue;
        }
        EXPECT_EQ(merging.get(), CommandOutcome::stopped);
        EXPECT_EQ(prompter.texts(), std::vector<std::string>{messages::manifest_wrong});
        EXPECT_EQ(PieceManifest::load(path).piece_count(), 0);
    }
    struct stat info {};
    ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_TRUE(files.calls_of("delete_file").empty());
}

}  // namespace
}  // namespace sundrel::testing
