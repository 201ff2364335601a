/*
 * Tests write_all, which writes a whole buffer at the descriptor's current position, and
 * write_all_at, which writes at a given offset without moving that position. Both report failure
 * as false with errno set.
 */
#include "foundation/file_replace.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace sundrel {
namespace {

using testing::read_file;
using testing::TempDir;

// Longer than one write call, so the calls have to add up.
std::string pattern(std::size_t size, char first) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // Cycling through 53 values means a block written at the wrong place or twice shows up in
        // the comparison.
        bytes[i] = static_cast<char>(first + static_cast<char>(i % 53));
    }
    return bytes;
}

TEST(WriteAll, WritesEveryByteAndAtAnOffsetLeavesThePositionAlone) {
    TempDir dir;
    const int fd = ::open(dir.file("f").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // 300 KiB and 200 KiB, each more than one write call is expected to take.
    const std::string head = pattern(300 << 10, 'a');
    const std::string middle = pattern(200 << 10, 'A');
    ASSERT_TRUE(write_all(fd, head.data(), head.size()));
    ASSERT_TRUE(write_all_at(fd, 1000, middle.data(), middle.size()));
    // The position is still where write_all left it.
    const std::string tail = "end";
    ASSERT_TRUE(write_all(fd, tail.data(), tail.size()));
    ::close(fd);

    // middle covers offsets 1000 to 205799, inside head, so the file length stays head plus tail.
    std::string expected = head + tail;
    expected.replace(1000, middle.size(), middle);
    EXPECT_EQ(read_file(dir.file("f")), expected);
}

TEST(WriteAll, FailuresSayWhy) {
    const char byte = 'x';
    errno = 0;
    // Descriptor -1 fails with EBADF, and below a negative offset fails with EINVAL.
    EXPECT_FALSE(write_all(-1, &byte, 1));
    EXPECT_EQ(errno, EBADF);
    TempDir dir;
    const int fd = ::open(dir.file("f").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    errno = 0;
    EXPECT_FALSE(write_all_at(fd, -1, &byte, 1));
    EXPECT_EQ(errno, EINVAL);
    ::close(fd);
}

}  // namespace
}  // namespace sundrel
