/*
 * Exercises file_size, file_exists, is_directory and file_creation_time in a temporary folder. The
 * names there include wildcard characters, brackets, a non-ASCII name, a subfolder and a folder
 * literally named "s*". Wildcards apply in the last path component only, a pattern resolves to the
 * first match in byte order, and a name that exists exactly is taken as itself. A failed lookup
 * gives -1, false or the earliest date. Other tests cover sizes past 32 bits, symbolic links and
 * relative paths.
 */
#include "foundation/file_query.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <tuple>

#include "foundation/local_time.h"
#include "tests/support/temp_dir.h"

namespace sundrel {
namespace {

using testing::TempDir;
using testing::write_file;

// Entries whose names sort differently from the order in which they are made.
class FileQuery : public ::testing::Test {
  protected:
    // b.txt is made before a.txt, so "*.txt" giving a.txt's size shows matches are sorted, not
    // taken in creation order.
    void SetUp() override {
        write_file(dir_.file("b.txt"), "bbb");
        write_file(dir_.file("a.txt"), "aaaaa");
        write_file(dir_.file("x.dat"), "x");
        write_file(dir_.file("[x].dat"), "[x]");
        write_file(dir_.file("中文.bin"), "1234567");
        std::filesystem::create_directory(dir_.file("sub"));
        write_file(dir_.file("sub/inner.txt"), "12");
        std::filesystem::create_directory(dir_.file("s*"));
        write_file(dir_.file("s*/literal"), "1234");
    }
    std::string path(const char* name) const { return dir_.file(name); }

    TempDir dir_;
};

TEST_F(FileQuery, SizeOfTheFirstMatch) {
    const struct {
        const char* name;
        std::int64_t size;
    } cases[] = {
        {"b.txt", 3},
        {"a.txt", 5},
        {"sub", 0},
        {"*.txt", 5},
        {"?.txt", 5},
        {"b*", 3},
        {"*", 3},  // "[x].dat" sorts before the lower-case names
        {"[x].d?t", 3},
        {"[x]*", 3},
        {"x.d*", 1},
        {"??.bin", 7},  // "?" is one character, not one byte
        {"?.bin", -1},
        {"*.bin", 7},
        {"s*/literal", 4},  // wildcards count in the last component only
        {"s*/inner.txt", -1},
        {"sub/*", 2},
        {"missing", -1},
        {"*.none", -1},
        {"sub/", -1},
        {"missing/*", -1},
        {"A.TXT", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(file_size(path(c.name)), c.size) << c.name;
        EXPECT_EQ(file_exists(path(c.name)), c.size >= 0) << c.name;
    }
    EXPECT_EQ(file_size(""), -1);
    EXPECT_FALSE(file_exists(""));
}

// "*" and "?" are ordinary characters of Linux names: the file of exactly that name is
// the one meant, not a sibling its pattern also matches.
TEST(FileQueryNames, AnExactNameWinsOverItsPattern) {
    TempDir dir;
    write_file(dir.file("a?.bin"), "12345");
    write_file(dir.file("a0.bin"), "1234567890");
    write_file(dir.file("b*.bin"), "123");
    write_file(dir.file("b .bin"), "");
    EXPECT_EQ(file_size(dir.file("a?.bin")), 5);
    EXPECT_EQ(file_size(dir.file("b*.bin")), 3);
    std::filesystem::remove(dir.file("a?.bin"));
    // Once the exact name is gone, "a?" works as a pattern again and finds a0.bin.
    EXPECT_EQ(file_size(dir.file("a?.bin")), 10);  // the pattern again
}

TEST_F(FileQuery, WildcardsSkipTheDotEntries) {
    std::filesystem::create_directory(path("empty"));
    // "." and ".." never match, so "*" and ".*" find nothing in an empty folder until a real dot
    // file exists.
    EXPECT_FALSE(file_exists(path("empty/*")));
    EXPECT_FALSE(file_exists(path("empty/.*")));
    write_file(path("empty/.hidden"), "hh");
    EXPECT_EQ(file_size(path("empty/.*")), 2);
}

TEST_F(FileQuery, SizesBeyond4GiBAreNotWrapped) {
    // 5 GiB plus 7 bytes, beyond what 32 bits can hold; ftruncate makes the file without writing
    // its bytes.
    const std::int64_t size = (std::int64_t{5} << 30) + 7;
    const int fd = open(path("big").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
    close(fd);
    EXPECT_EQ(file_size(path("big")), size);
}

TEST_F(FileQuery, Links) {
    std::filesystem::create_symlink(path("a.txt"), path("link"));
    std::filesystem::create_symlink(path("gone"), path("dangling"));
    std::filesystem::create_directory_symlink(path("sub"), path("dirlink"));
    // A link to a file reports the target's size. A dangling link counts as existing with size 0,
    // and a link to a folder is a folder of size 0.
    EXPECT_EQ(file_size(path("link")), 5);
    EXPECT_TRUE(file_exists(path("dangling")));
    EXPECT_EQ(file_size(path("dangling")), 0);
    EXPECT_EQ(file_size(path("dirlink")), 0);
    EXPECT_TRUE(is_directory(path("dirlink")));
    EXPECT_FALSE(is_directory(path("dangling")));
}

TEST_F(FileQuery, IsDirectory) {
    EXPECT_TRUE(is_directory(path("sub")));
    EXPECT_TRUE(is_directory(path("sub/")));
    EXPECT_TRUE(is_directory(dir_.path()));
    EXPECT_TRUE(is_directory("/"));
    EXPECT_FALSE(is_directory(path("a.txt")));
    EXPECT_FALSE(is_directory(path("missing")));
    EXPECT_FALSE(is_directory(""));
}

// Relative paths are taken from the current directory, which the test changes and
// puts back.
TEST_F(FileQuery, RelativePaths) {
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    EXPECT_EQ(file_size("*.txt"), 5);
    EXPECT_EQ(file_size("sub/inner.txt"), 2);
    EXPECT_TRUE(is_directory("sub"));
    EXPECT_TRUE(is_directory("."));
    EXPECT_FALSE(file_exists("nothing*"));
    // EXPECT failures do not return early, so the old current directory is always put back.
    std::filesystem::current_path(old);
}

// Builds a tuple of the fields so DateTime values can be ordered lexicographically with the gtest
// comparisons.
auto ordered(const DateTime& t) {
    return std::tie(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

TEST_F(FileQuery, CreationTimeIsRecentLocalTime) {
    // Two seconds on each side allow for clock and timestamp granularity.
    const DateTime before = local_date_time(std::time(nullptr) - 2);
    write_file(path("new.txt"), "n");
    const DateTime after = local_date_time(std::time(nullptr) + 2);
    for (const char* name : {"new.txt", "new.*", "sub"}) {
        SCOPED_TRACE(name);
        const DateTime created = file_creation_time(path(name));
        // "sub" is created in SetUp, before `before` is taken, so only the upper bound is checked
        // for it.
        if (std::string(name) != "sub") {
            EXPECT_LE(ordered(before), ordered(created));
        }
        EXPECT_LE(ordered(created), ordered(after));
        EXPECT_GE(created.year, 2000);
    }
}

TEST_F(FileQuery, CreationTimeOfNothingIsTheEarliestDate) {
    for (const char* name : {"missing", "*.none", "sub/"}) {
        // Missing names, unmatched patterns and a trailing slash all give the same earliest date
        // local_date_time clamps to.
        EXPECT_EQ(file_creation_time(path(name)), (DateTime{100, 1, 1, 0, 0, 0})) << name;
    }
}

}  // namespace
}  // namespace sundrel
