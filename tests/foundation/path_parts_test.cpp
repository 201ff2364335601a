/*
 * Checks how a path splits into file name, extension, base name and directory, and how a trailing
 * separator is added. Only the forward slash separates; backslash and colon are ordinary bytes.
 * Trailing slashes stay with the file name, so "/dir/" has file name "dir/" and directory "/". The
 * extension is the last dot onward, but it is empty when a space or slash follows that dot.
 */
#include "foundation/path_parts.h"

#include <gtest/gtest.h>

namespace sundrel {
namespace {

// One path with the four parts it must split into.
struct PathCase {
    const char* path;
    const char* file_name;
    const char* extension;
    const char* base_name;
    const char* directory;
};

TEST(PathParts, Decomposition) {
    // Edge rows: ".hidden" is all extension with an empty base name, "file." has the extension
    // ".", and a space after the last dot means no extension at all.
    const PathCase cases[] = {
        {"/dir/file.txt", "file.txt", ".txt", "file", "/dir/"},
        {"/dir/archive.tar.gz", "archive.tar.gz", ".gz", "archive.tar", "/dir/"},
        {"/my.dir/readme", "readme", "", "readme", "/my.dir/"},
        {"/dir/.hidden", ".hidden", ".hidden", "", "/dir/"},
        {"/dir/file.", "file.", ".", "file", "/dir/"},
        {"/dir/my file.txt", "my file.txt", ".txt", "my file", "/dir/"},
        {"/dir/file.my ext", "file.my ext", "", "file.my ext", "/dir/"},
        {"file.txt", "file.txt", ".txt", "file", ""},
        {"/dir/", "dir/", "", "dir/", "/"},
        {"/", "/", "", "/", ""},
        {"C:file.txt", "C:file.txt", ".txt", "C:file", ""},
        {"data/x.bin", "x.bin", ".bin", "x", "data/"},
        {"/x.y/z", "z", "", "z", "/x.y/"},
        {"", "", "", "", ""},
        // Backslash and colon are ordinary characters here.
        {"C:\\dir\\file.txt", "C:\\dir\\file.txt", ".txt", "C:\\dir\\file", ""},
        {"/x.y\\z", "x.y\\z", ".y\\z", "x", "/"},
        {"/dir/readme.TXT", "readme.TXT", ".TXT", "readme", "/dir/"},
        {"/dir//file", "file", "", "file", "/dir//"},
        {"//", "//", "", "//", ""},
        {"/a.b/", "a.b/", "", "a.b/", "/"},
        {"/目录.甲/文件.文本", "文件.文本", ".文本", "文件", "/目录.甲/"},
        {"/dir/name.中 文", "name.中 文", "", "name.中 文", "/dir/"},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE labels all four expectations below with the path, so a failure shows which
        // row broke.
        SCOPED_TRACE(c.path);
        EXPECT_EQ(file_name_of(c.path), c.file_name);
        EXPECT_EQ(extension_of(c.path), c.extension);
        EXPECT_EQ(base_name_of(c.path), c.base_name);
        EXPECT_EQ(directory_of(c.path), c.directory);
    }
}

// The separator added is always a forward slash, even after a backslash ("dir\\" gives "dir\\/").
// An empty path becomes "/", and a path already ending in a slash is unchanged.
TEST(PathParts, EnsureTrailingSeparator) {
    const struct {
        const char* path;
        const char* result;
    } cases[] = {
        {"/", "/"}, {"/data", "/data/"}, {"/data/", "/data/"},
        {"", "/"},  {"dir\\", "dir\\/"}, {"目录", "目录/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ensure_trailing_backslash(c.path), c.result) << c.path;
    }
}

}  // namespace
}  // namespace sundrel
