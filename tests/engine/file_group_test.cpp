#include "engine/base/file_group.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/faulty_file_system.h"
#include "tests/support/temp_dir.h"

namespace sundrel::testing {
namespace {

namespace fs = std::filesystem;

// A file is one of the group under any name that reaches it; a look-alike is not.
TEST(FileGroup, KnowsAFileByEachOfItsNames) {
    TempDir dir;
    fs::create_directory(dir.file("sub"));
    write_file(dir.file("piece"), "bytes");
    write_file(dir.file("copy"), "bytes");
    write_file(dir.file("other"), "other bytes");
    fs::create_symlink(dir.file("piece"), dir.file("link"));
    fs::create_hard_link(dir.file("piece"), dir.file("hard"));
    FaultyFileSystem files;
    FileGroup group(files);
    group.add(dir.file("piece"));
    group.add(dir.file("lost"));

    struct Case {
        std::string path;
        bool one;
    };
    const Case cases[] = {
        {dir.file("piece"), true},
        {dir.file("sub/../piece"), true},
        {dir.file("link"), true},
        {dir.file("hard"), true},
        {dir.file("copy"), false},
        {dir.file("other"), false},
        // A file missing when it was added counts by its spelling only.
        {dir.file("lost"), true},
        {dir.file("sub/../lost"), false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(group.names_one(c.path), c.one) << c.path;
    }
}

}  // namespace
}  // namespace sundrel::testing
