// A set of 200,000 pieces through the real sundrel-cli: split, merged back byte for
// byte, every piece and the manifest gone, each command within 64 MiB.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>

#include "tests/support/cli_run.h"
#include "tests/support/temp_dir.h"

namespace sundrel::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t memory_limit_kib = 64 * 1024;

// Bytes that differ from piece to piece, so a piece out of place shows.
std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 2463534242U;
    for (char& c : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = static_cast<char>(state);
    }
    return bytes;
}

// 200,000 files take minutes on a disk: where there is a folder in memory, the test's
// folder is made there (this process's temporary folder; the commands get it too).
void prefer_memory_folder() {
    std::error_code error;
    if (fs::is_directory("/dev/shm", error)) {
        ::setenv("TMPDIR", "/dev/shm", 1);
    }
}

TEST(ManyPieces, TwoHundredThousandPiecesRoundTripWithinTheMemoryLimit) {
    prefer_memory_folder();
    TempDir dir;
    constexpr int pieces = 200000;
    const std::string original = pattern(std::size_t{pieces} * 100 + 37);
    write_file(dir.file("many.bin"), original);
    const CliRun split =
        run_cli({"split", "many.bin", "-n", std::to_string(pieces), "-y"}, dir.path());
    ASSERT_EQ(split.status, 0) << split.err;
    EXPECT_TRUE(fs::exists(dir.file("many_" + std::to_string(pieces) + ".bin")));
    EXPECT_FALSE(fs::exists(dir.file("many_" + std::to_string(pieces + 1) + ".bin")));
    fs::remove(dir.file("many.bin"));

    const CliRun merge = run_cli({"merge", "many.qorvani", "-y"}, dir.path());
    ASSERT_EQ(merge.status, 0) << merge.err;
    EXPECT_TRUE(read_file(dir.file("many.bin")) == original);
    // The set's own files go once the file is whole: only it is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    EXPECT_LE(split.peak_kib, memory_limit_kib);
    EXPECT_LE(merge.peak_kib, memory_limit_kib);
}

}  // namespace
}  // namespace sundrel::testing
