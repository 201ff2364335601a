// Files beyond the 32-bit sizes, made sparse so they cost little disk, through the real
// sundrel-cli.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "tests/support/cli_run.h"
#include "tests/support/temp_dir.h"

namespace sundrel::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t gib = std::int64_t{1} << 30;

// A sparse file of `size` bytes with `marks` written at the given offsets.
void make_sparse(const std::string& path, std::int64_t size,
                 const std::vector<std::pair<std::int64_t, std::string>>& marks) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    for (const auto& [offset, bytes] : marks) {
        ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset),
                  static_cast<ssize_t>(bytes.size()));
    }
    ::close(fd);
}

std::string read_at(const std::string& path, std::int64_t offset, std::size_t length) {
    std::string bytes(length, '\0');
    const int fd = ::open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::pread(fd, bytes.data(), length, offset), static_cast<ssize_t>(length));
    ::close(fd);
    return bytes;
}

class LargeFiles : public ::testing::Test {
  protected:
    CliRun cli(const std::vector<std::string>& arguments) { return run_cli(arguments, dir.path()); }
    TempDir dir;
};

// 5 GiB in pieces of 1000 M, and back byte for byte (the marks and the whole-file
// check of the merge); memory is the same as for 100 MiB.
TEST_F(LargeFiles, FiveGibibytesSplitBySizeAndMergeBack) {
    const std::int64_t size = 5 * gib;
    const std::vector<std::pair<std::int64_t, std::string>> marks = {
        {0, "start"},
        {(std::int64_t{1} << 31) - 3, "across 2^31"},
        {(std::int64_t{1} << 32) - 3, "across 2^32"},
        {1024000000 - 2, "across a piece"},
        {size - 3, "end"},
    };
    make_sparse(dir.file("big.img"), size, marks);

    const CliRun split = cli({"split", "big.img", "-s", "1000", "-u", "M", "-y"});
    ASSERT_EQ(split.status, 0) << split.err;
    const std::int64_t piece = 1024000000;  // 1000 M
    // No piece larger than 1000 M: the rest is a sixth, smaller piece.
    for (int n = 1; n <= 5; ++n) {
        EXPECT_EQ(fs::file_size(dir.file("big_" + std::to_string(n) + ".img")), piece);
    }
    EXPECT_EQ(fs::file_size(dir.file("big_6.img")), size - 5 * piece);
    EXPECT_FALSE(fs::exists(dir.file("big_7.img")));
    EXPECT_EQ(read_at(dir.file("big_2.img"), 0, 12), "ross a piece");
    fs::remove(dir.file("big.img"));

    const CliRun merge = cli({"merge", "big.qorvani", "-y"});
    ASSERT_EQ(merge.status, 0) << merge.err;
    EXPECT_EQ(fs::file_size(dir.file("big.img")), size);
    for (const auto& [offset, bytes] : marks) {
        EXPECT_EQ(read_at(dir.file("big.img"), offset, bytes.size()), bytes);
    }
    fs::remove(dir.file("big.img"));

    // The same commands on 100 MiB.
    make_sparse(dir.file("small.img"), 100 << 20, {{0, "x"}});
    const CliRun small_split = cli({"split", "small.img", "-s", "30", "-u", "M", "-y"});
    ASSERT_EQ(small_split.status, 0) << small_split.err;
    fs::remove(dir.file("small.img"));
    const CliRun small_merge = cli({"merge", "small.qorvani", "-y"});
    ASSERT_EQ(small_merge.status, 0) << small_merge.err;

    for (const CliRun* run : {&split, &merge, &small_split, &small_merge}) {
        EXPECT_LE(run->peak_kib, 64 * 1024);
    }
    EXPECT_NEAR(static_cast<double>(split.peak_kib), static_cast<double>(small_split.peak_kib),
                4096.0);
    EXPECT_NEAR(static_cast<double>(merge.peak_kib), static_cast<double>(small_merge.peak_kib),
                4096.0);
}

// Keywords at and across 2^31 and 2^32 are found as in memory: each part ends right
// before a keyword and the next begins right after it; the set merges back.
TEST_F(LargeFiles, KeywordsAcrossTheThirtyTwoBitOffsets) {
    const std::int64_t at31 = std::int64_t{1} << 31;
    const std::int64_t at32 = std::int64_t{1} << 32;
    const std::int64_t size = at32 + 4096;
    make_sparse(
        dir.file("k.img"), size,
        {{at31 - 2, "K#Y"}, {at31 + 1000, "aK#Yb"}, {at32 - 1, "K#Y"}, {at32 + 100, "K#Y"}});
    const CliRun split = cli({"split", "k.img", "-k", "K#Y", "-y"});
    ASSERT_EQ(split.status, 0) << split.err;
    const std::vector<std::int64_t> expected = {
        at31 - 2,                  // up to the keyword across 2^31
        1000,                      // from 2^31 + 1 to the keyword at 2^31 + 1001
        at32 - 1 - (at31 + 1004),  // to the keyword across 2^32
        100 - 2,                   // from 2^32 + 2 to the keyword at 2^32 + 100
        size - (at32 + 103),       // the rest
    };
    for (std::size_t n = 0; n < expected.size(); ++n) {
        EXPECT_EQ(static_cast<std::int64_t>(
                      fs::file_size(dir.file("k_" + std::to_string(n + 1) + ".img"))),
                  expected[n])
            << n + 1;
    }
    EXPECT_FALSE(fs::exists(dir.file("k_6.img")));
    EXPECT_EQ(read_at(dir.file("k_2.img"), 999, 1), "a");
    EXPECT_EQ(read_at(dir.file("k_3.img"), 0, 1), "b");
    EXPECT_LE(split.peak_kib, 64 * 1024);

    // And back, through every piece's check and the whole file's: the file without its
    // four keywords.
    fs::remove(dir.file("k.img"));
    const CliRun merge = cli({"merge", "k.qorvani", "-y"});
    ASSERT_EQ(merge.status, 0) << merge.err;
    EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(dir.file("k.img"))), size - 4 * 3);
    EXPECT_EQ(read_at(dir.file("k.img"), at31 - 2 + 999, 2), "ab");
    EXPECT_LE(merge.peak_kib, 64 * 1024);
}

}  // namespace
}  // namespace sundrel::testing
