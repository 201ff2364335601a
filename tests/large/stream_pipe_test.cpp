// A stream of more than 1 GiB through pipes: split - reads it from standard input and
// merge -o - writes it to standard output, each within the 64 MiB every command keeps.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/sha256.h"
#include "foundation/byte_buffer.h"
#include "tests/support/cli_run.h"
#include "tests/support/temp_dir.h"

namespace sundrel::testing {
namespace {

// One MiB, 1,048,576 bytes, the size of each block written and of the read buffer.
constexpr std::size_t mib = std::size_t{1} << 20;
// 1100 blocks of one MiB make 1,153,433,600 bytes, which is 76 MiB beyond 1 GiB.
constexpr std::size_t stream_mib = 1100;

struct Ended {
    int status = -1;
    long peak_kib = 0;
};

// wait4 reaps the child and fills in its resource use; on Linux ru_maxrss is in KiB, the unit of
// the 64 * 1024 limits below. A child ended by a signal gets status -1.
Ended wait_for(pid_t child) {
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss};
}

// Block i of the stream: one random MiB stamped with its number.
void stream_block(const std::string& random, std::size_t i, ByteBuffer& block) {
    block.assign(random.begin(), random.end());
    const std::string stamp = "block " + std::to_string(i);
    // Every block copies the same random MiB, so only the stamp tells them apart; for example,
    // block 1234 gets "block 1234" at byte 234.
    std::copy(stamp.begin(), stamp.end(), block.begin() + static_cast<std::ptrdiff_t>(i % 1000));
}

TEST(StreamPipe, MoreThanOneGibibyteThroughPipesWithinSixtyFourMebibytes) {
    TempDir dir;
    const std::string random = random_bytes(mib, 77);
    ByteBuffer block;
    // Hashing each block as it is written checks the content and order of the whole stream while
    // the test holds only one block.
    Sha256 sent;
    {
        int pipe_fds[2];
        // O_CLOEXEC keeps the test's ends out of the child; a stray write end there would keep
        // split from ever seeing end of input.
        ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
        const pid_t split = start_cli_on(
            {"split", "-", "-s", "300", "-u", "M", "--name", "big.tar", "-r", "1", "-y"},
            dir.path(), pipe_fds[0], -1, dir.file("split.err"));
        ::close(pipe_fds[0]);
        for (std::size_t i = 0; i < stream_mib; ++i) {
            stream_block(random, i, block);
            sent.update(block);
            ASSERT_EQ(::write(pipe_fds[1], block.data(), block.size()),
                      static_cast<ssize_t>(block.size()));
        }
        ::close(pipe_fds[1]);
        // Split reads end of input and exits only after the write end is closed, so waiting any
        // earlier would hang.
        const Ended ended = wait_for(split);
        ASSERT_EQ(ended.status, 0) << read_file(dir.file("split.err"));
        EXPECT_LE(ended.peak_kib, 64 * 1024);
        ::testing::Test::RecordProperty("split_peak_kib", std::to_string(ended.peak_kib));
    }
    const std::string expected = sent.finish_hex();

    int pipe_fds[2];
    ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
    // The test's copy of the write end is closed next, so end of file arrives once the merge
    // exits.
    const pid_t merge = start_cli_on({"merge", "big.qorvani", "-o", "-"}, dir.path(), -1,
                                     pipe_fds[1], dir.file("merge.err"));
    ::close(pipe_fds[1]);
    Sha256 received;
    std::int64_t total = 0;
    std::vector<std::uint8_t> buffer(mib);
    // Reading to end of file before waiting keeps the merge from blocking on a full pipe, which
    // would leave wait_for hanging.
    for (;;) {
        const ssize_t got = ::read(pipe_fds[0], buffer.data(), buffer.size());
        ASSERT_GE(got, 0);
        if (got == 0) {
            break;
        }
        received.update({buffer.data(), static_cast<std::size_t>(got)});
        total += got;
    }
    ::close(pipe_fds[0]);
    const Ended ended = wait_for(merge);
    EXPECT_EQ(ended.status, 0) << read_file(dir.file("merge.err"));
    EXPECT_LE(ended.peak_kib, 64 * 1024);
    ::testing::Test::RecordProperty("merge_peak_kib", std::to_string(ended.peak_kib));
    EXPECT_EQ(total, static_cast<std::int64_t>(stream_mib * mib));
    EXPECT_EQ(received.finish_hex(), expected);
}

// A stream in pieces so small that their manifest would outgrow what a merge reads
// (64 MiB) is refused before that piece, and what it wrote is removed: no set is left
// that no merge could join.
TEST(StreamPipe, StopsBeforeItsManifestOutgrowsWhatAMergeReads) {
    TempDir dir;
    const std::string input = dir.file("input");
    const int made = ::open(input.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(made, 0);
    // ftruncate makes a 256 MiB file of zeros without writing them.
    ASSERT_EQ(::ftruncate(made, 256 * static_cast<off_t>(mib)), 0);
    ::close(made);
    std::filesystem::create_directory(dir.file("set"));
    const int in = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(in, 0);
    const pid_t split =
        start_cli_on({"split", "-", "-s", "1", "--name", "tiny.bin", "-y", "-o", dir.file("set")},
                     dir.path(), in, -1, dir.file("split.err"));
    ::close(in);
    const Ended ended = wait_for(split);
    EXPECT_EQ(ended.status, 1);
    EXPECT_NE(read_file(dir.file("split.err")).find("分割份数错误！"), std::string::npos)
        << read_file(dir.file("split.err"));
    // Pieces written before the refusal are removed, and no manifest appears either.
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("set")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("tiny.qorvani")));
}

}  // namespace
}  // namespace sundrel::testing
