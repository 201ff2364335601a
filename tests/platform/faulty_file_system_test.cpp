/*
 * Tests for FaultyFileSystem, which acts as the real file system until a knob names a substring of
 * a path; that kind of call on matching paths then fails. Each test sets its knobs, calls through
 * the one object, and checks both the files on disk and the call log of operation names and paths.
 * A failed call leaves the files as they were, and a write limit acts like a full disk, failing
 * with ENOSPC.
 */
#include "tests/support/faulty_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/support/file_bits.h"
#include "tests/support/temp_dir.h"

namespace sundrel::testing {
namespace {

namespace fs = std::filesystem;

// Knobs name substrings with the leading "/", so the temporary directory's random
// name can't match them.
class FaultyFileSystemTest : public ::testing::Test {
  protected:
    // Each test gets a fresh object, so the knobs and the call log start empty.
    FaultyFileSystem files;
    TempDir dir;
};

TEST_F(FaultyFileSystemTest, WithoutKnobsItIsTheRealFileSystem) {
    auto out = files.create(dir.file("a"), 0666);
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(out->write(bytes_of("hello")));
    ASSERT_TRUE(out->finish(true));
    EXPECT_TRUE(files.copy_file(dir.file("a"), dir.file("b")));
    EXPECT_TRUE(files.rename_file(dir.file("b"), dir.file("c")));
    EXPECT_TRUE(files.same_file(dir.file("c"), dir.file("c")));
    EXPECT_TRUE(files.replaceable(dir.file("c")));
    EXPECT_TRUE(files.delete_file(dir.file("c")));
    auto in = files.open_read(dir.file("a"));
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->size(), 5);

    // Calls are logged in order; finish(true) adds "durable", and two paths are joined with " ->
    // ". Writes are not logged.
    EXPECT_EQ(files.calls(), (std::vector<std::string>{
                                 "create " + dir.file("a"), "finish " + dir.file("a") + " durable",
                                 "copy_file " + dir.file("a") + " -> " + dir.file("b"),
                                 "rename_file " + dir.file("b") + " -> " + dir.file("c"),
                                 "same_file " + dir.file("c") + " -> " + dir.file("c"),
                                 "replaceable " + dir.file("c"), "delete_file " + dir.file("c"),
                                 "open_read " + dir.file("a")}));
    // calls_of matches the whole operation name and gives back only its paths, so "delete" finds
    // none of the delete_file calls.
    EXPECT_EQ(files.calls_of("delete_file"), std::vector<std::string>{dir.file("c")});
    EXPECT_TRUE(files.calls_of("delete").empty());
    files.clear_calls();
    EXPECT_TRUE(files.calls().empty());
}

TEST_F(FaultyFileSystemTest, CreateFailsForMatchingPathsOnly) {
    files.fail_create_for("_2");
    EXPECT_EQ(files.create(dir.file("piece_2.doc"), 0666), nullptr);
    // create_beside is matched on the target's path, and neither call leaves a file.
    EXPECT_EQ(files.create_beside(dir.file("piece_2.doc"), 0666), nullptr);
    EXPECT_FALSE(fs::exists(dir.file("piece_2.doc")));
    EXPECT_NE(files.create(dir.file("piece_1.doc"), 0666), nullptr);
}

TEST_F(FaultyFileSystemTest, WritesStopAtTheLimitLikeAFullDisk) {
    // With a limit of 5 bytes, "abc" fits, but "defgh" would reach 8, so only "de" lands and the
    // write fails; a later write fails too.
    files.fail_write_after_bytes("/out", 5);
    auto out = files.create(dir.file("out"), 0666);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(out->write(bytes_of("abc")));
    EXPECT_FALSE(out->write(bytes_of("defgh")));
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_FALSE(out->write(bytes_of("i")));
    // Closing still succeeds after the limit; the limit touches only writes.
    EXPECT_TRUE(out->finish(false));
    EXPECT_EQ(read_file(dir.file("out")), "abcde");

    auto other = files.create(dir.file("other"), 0666);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->write(bytes_of("unlimited text")));
}

TEST_F(FaultyFileSystemTest, CopiesGoThroughTheWriteLimit) {
    // A 3 MiB limit on a 4 MiB copy: copy_from stops with write_failed, and exactly the first 3
    // MiB stays in the temporary.
    files.fail_write_after_bytes("target", 3 << 20);
    const std::string content = random_bytes(4 << 20, 2);
    write_file(dir.file("in"), content);
    auto in = files.open_read(dir.file("in"));
    ASSERT_NE(in, nullptr);
    // The temporary file beside the target carries the target's name.
    auto out = files.create_beside(dir.file("target"), 0666);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->copy_from(*in, 0, in->size()), CopyResult::write_failed);
    EXPECT_TRUE(out->finish(false));
    EXPECT_EQ(read_file(out->path()), content.substr(0, 3 << 20));
}

TEST_F(FaultyFileSystemTest, FinishFailsButTheFileIsClosed) {
    files.fail_finish_for("/out");
    auto out = files.create(dir.file("out"), 0666);
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(out->write(bytes_of("data")));
    // finish fails, yet the file is closed: writing after it fails, and the bytes written before
    // stay.
    EXPECT_FALSE(out->finish(true));
    EXPECT_FALSE(out->write(bytes_of("more")));
    EXPECT_EQ(read_file(dir.file("out")), "data");
}

TEST_F(FaultyFileSystemTest, ReadFaults) {
    write_file(dir.file("closed"), "abc");
    write_file(dir.file("broken"), "abc");
    files.fail_open_for("/closed");
    // With a read fault the open still succeeds and size still answers, so only read_at fails, and
    // copy_from reports read_failed rather than write_failed.
    files.fail_read_for("/broken");
    EXPECT_EQ(files.open_read(dir.file("closed")), nullptr);
    auto in = files.open_read(dir.file("broken"));
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->size(), 3);
    std::uint8_t byte = 0;
    EXPECT_FALSE(in->read_at(0, {&byte, 1}));

    auto out = files.create(dir.file("out"), 0666);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->copy_from(*in, 0, 3), CopyResult::read_failed);
}

TEST_F(FaultyFileSystemTest, FailedOperationsChangeNothing) {
    write_file(dir.file("a"), "A");
    write_file(dir.file("b"), "B");
    files.fail_replace_for("/b");
    files.fail_replaceable_for("/a");
    files.fail_delete_for("/a");
    files.fail_copy_for("/b");
    files.fail_rename_for("/c");

    // Here the knobs match the second path of two-path calls: b for replace and copy_file, c for
    // rename.
    EXPECT_FALSE(files.replace(dir.file("a"), dir.file("b")));
    EXPECT_FALSE(files.replaceable(dir.file("a")));
    EXPECT_FALSE(files.delete_file(dir.file("a")));
    EXPECT_FALSE(files.copy_file(dir.file("a"), dir.file("b")));
    EXPECT_FALSE(files.rename_file(dir.file("a"), dir.file("c")));
    EXPECT_EQ(read_file(dir.file("a")), "A");
    EXPECT_EQ(read_file(dir.file("b")), "B");
    EXPECT_FALSE(fs::exists(dir.file("c")));

    // Knobs are per operation: b still passes replaceable and delete_file, and the failed
    // copy_file is logged too, which makes two.
    EXPECT_TRUE(files.replaceable(dir.file("b")));
    EXPECT_TRUE(files.delete_file(dir.file("b")));
    EXPECT_TRUE(files.copy_file(dir.file("a"), dir.file("d")));
    EXPECT_EQ(files.calls_of("copy_file").size(), 2u);
}

TEST_F(FaultyFileSystemTest, StagingFaultsAndTheirRecord) {
    write_file(dir.file("kept"), "old");
    files.fail_stage_for("/refused");
    files.fail_publish_for("/kept");
    files.fail_write_after_bytes("/full", 2);

    // A refused stage returns null but still appears in the log.
    EXPECT_EQ(files.stage(dir.file("refused"), 0666), nullptr);

    auto kept = files.stage(dir.file("kept"), 0666);
    ASSERT_NE(kept, nullptr);
    // The staged output reports the target's path, yet after the failed publish and the drop the
    // old content is still there.
    EXPECT_EQ(kept->output().path(), dir.file("kept"));
    ASSERT_TRUE(kept->output().write(bytes_of("new")));
    EXPECT_FALSE(kept->publish(true));
    kept.reset();
    EXPECT_EQ(read_file(dir.file("kept")), "old");

    auto full = files.stage(dir.file("full"), 0666);
    ASSERT_NE(full, nullptr);
    EXPECT_FALSE(full->output().write(bytes_of("abc")));
    EXPECT_EQ(errno, ENOSPC);
    // The 2-byte limit applies to the staged output by the target's path; dropping it leaves no
    // "full" file.
    full.reset();

    auto written = files.stage(dir.file("written"), 0666);
    ASSERT_NE(written, nullptr);
    ASSERT_TRUE(written->output().write(bytes_of("data")));
    EXPECT_TRUE(written->publish(false));
    EXPECT_EQ(read_file(dir.file("written")), "data");
    files.remove_stale_staging(dir.file("written"));

    // Only the two targets remain: the refused, failed, full and published stagings leave no
    // temporaries behind.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "written"}));
    // Writes through staged output and dropped stagings leave no entry in the log.
    EXPECT_EQ(files.calls(), (std::vector<std::string>{
                                 "stage " + dir.file("refused"), "stage " + dir.file("kept"),
                                 "publish " + dir.file("kept"), "stage " + dir.file("full"),
                                 "stage " + dir.file("written"), "publish " + dir.file("written"),
                                 "remove_stale_staging " + dir.file("written")}));
}

}  // namespace
}  // namespace sundrel::testing
