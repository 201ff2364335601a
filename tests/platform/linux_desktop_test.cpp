#include "platform/linux_desktop.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/platform/scoped_environment.h"
#include "tests/support/temp_dir.h"

namespace sundrel {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;
namespace fs = std::filesystem;

// The test programs keep XDG_DATA_HOME in a temporary folder, so this is a private trash.
fs::path trash() {
    return fs::path(std::getenv("XDG_DATA_HOME")) / "Trash";
}

class TrashTest : public ::testing::TestWithParam<const char*> {
  protected:
    LinuxDesktop desktop;
    TempDir dir;
};

TEST_P(TrashTest, MovesTheFileIntoTheTrashWithItsRecord) {
    const std::string name = GetParam();
    const std::string content = testing::random_bytes(1000, 9);
    write_file(dir.file(name), content);

    ASSERT_TRUE(desktop.move_to_recycle_bin(dir.file(name)));
    EXPECT_FALSE(fs::exists(dir.file(name)));

    // The trash may rename the entry when the name is taken; find it by its record.
    bool found = false;
    for (const auto& info : fs::directory_iterator(trash() / "info")) {
        const std::string record = read_file(info.path().string());
        if (record.find("[Trash Info]") == std::string::npos ||
            record.find("Path=") == std::string::npos ||
            record.find("DeletionDate=") == std::string::npos) {
            continue;
        }
        const fs::path entry = trash() / "files" / info.path().stem();
        if (fs::exists(entry) && read_file(entry.string()) == content) {
            found = true;
        }
    }
    EXPECT_TRUE(found) << "no trashed copy of " << name;
}

INSTANTIATE_TEST_SUITE_P(Names, TrashTest,
                         ::testing::Values("report.doc", "报告 1.doc", "no-extension"));

// A fresh account may have no ~/.local/share yet: the trash is made there, and nothing
// lands in the working directory.
TEST(Trash, MakesAMissingHomeTrash) {
    LinuxDesktop desktop;
    TempDir dir;
    const fs::path data_home(std::getenv("XDG_DATA_HOME"));
    fs::remove_all(data_home);
    const fs::path working = fs::current_path();
    fs::current_path(dir.path());
    write_file(dir.file("f.txt"), "content");
    const bool moved = desktop.move_to_recycle_bin(dir.file("f.txt"));
    fs::current_path(working);
    ASSERT_TRUE(moved);
    EXPECT_EQ(read_file((trash() / "files" / "f.txt").string()), "content");
    EXPECT_FALSE(fs::exists(dir.file("files")));
    EXPECT_FALSE(fs::exists(dir.file("info")));
}

// The split's room check counts nothing for trashing its source, because the trash
// never copies a file to another filesystem: a file off the home trash's filesystem goes
// into its own mount's trash or stays where it is. Shown on /dev/shm where that is
// another filesystem and holds no trash of this user's yet (one is never touched).
TEST(Trash, NeverCopiesAFileToAnotherFilesystem) {
    const fs::path mount = "/dev/shm";
    const std::string uid = std::to_string(::getuid());
    const fs::path mount_trash = mount / (".Trash-" + uid);
    fs::create_directories(trash());
    struct stat mount_info {};
    struct stat trash_info {};
    if (::stat(mount.c_str(), &mount_info) != 0 || ::access(mount.c_str(), W_OK) != 0 ||
        ::stat(trash().c_str(), &trash_info) != 0 || mount_info.st_dev == trash_info.st_dev ||
        fs::exists(fs::symlink_status(mount_trash)) ||
        fs::exists(fs::symlink_status(mount / ".Trash"))) {
        GTEST_SKIP() << "no other filesystem free of a trash to try";
    }
    const fs::path file = mount / ("sundrel-trash-test-" + std::to_string(::getpid()));
    const std::string content = testing::random_bytes(1000, 4);
    write_file(file.string(), content);

    LinuxDesktop desktop;
    const bool moved = desktop.move_to_recycle_bin(file.string());

    EXPECT_FALSE(fs::exists(trash() / "files" / file.filename()));
    if (moved) {
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(read_file((mount_trash / "files" / file.filename()).string()), content);
    } else {
        EXPECT_EQ(read_file(file.string()), content);
    }
    fs::remove(file);
    fs::remove_all(mount_trash);
}

TEST(Trash, RefusesWhatIsNotThere) {
    LinuxDesktop desktop;
    TempDir dir;
    EXPECT_FALSE(desktop.move_to_recycle_bin(""));
    EXPECT_FALSE(desktop.move_to_recycle_bin(dir.file("missing")));
}

// A stand-in xdg-open, first on PATH, that notes its arguments and ends with `status`.
class FileManagerTest : public ::testing::Test {
  protected:
    void use_opener(int status) {
        fs::create_directories(dir.file("bin"));
        const std::string script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + dir.file("args") +
                                   "'\nexit " + std::to_string(status) + "\n";
        write_file(dir.file("bin/xdg-open"), script);
        fs::permissions(dir.file("bin/xdg-open"), fs::perms::owner_all);
    }
    TempDir dir;
    testing::ScopedEnvironment path{"PATH", dir.file("bin") + ":/usr/bin:/bin"};
    LinuxDesktop desktop;
};

TEST_F(FileManagerTest, OpensTheFolderWithXdgOpen) {
    use_opener(0);
    EXPECT_TRUE(desktop.explore_folder("/home/u/分割 文件/"));
    EXPECT_EQ(read_file(dir.file("args")), "/home/u/分割 文件/\n");
}

// xdg-open ends with 3 when it finds no program for folders, 4 when the one it found
// failed; both are failures, and so is an xdg-open that isn't there.
TEST_F(FileManagerTest, AFailingOrMissingOpenerIsAFailure) {
    for (const int status : {3, 4}) {
        use_opener(status);
        EXPECT_FALSE(desktop.explore_folder("/home/u/")) << status;
    }
    fs::remove(dir.file("bin/xdg-open"));
    testing::ScopedEnvironment empty_path("PATH", dir.file("bin"));
    EXPECT_FALSE(desktop.explore_folder("/home/u/"));
    EXPECT_FALSE(desktop.explore_folder(""));
}

}  // namespace
}  // namespace sundrel
