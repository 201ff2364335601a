// sundrel-cli killed with SIGKILL in the middle of a merge: the directory of the
// target holds what it held before, and the next merge finishes the job.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/cli_run.h"
#include "tests/support/temp_dir.h"

namespace sundrel::testing {
namespace {

namespace fs = std::filesystem;

// Splits a sparse 256 MiB file into four pieces, then starts a merge and kills it with SIGKILL
// while it is writing the output. The moment to kill is found by watching the child's open file
// descriptors under /proc. wait_for reaps a child and returns its exit code, entries_of lists a
// directory's names, and file_being_written reports the size of a file that the process holds open
// write-only inside the directory. The test then requires an unchanged directory listing, and a
// second merge must rebuild the full file and leave only it.
int wait_for(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Names only, collected in a set, so listing order doesn't matter when two snapshots are compared.
std::set<std::string> entries_of(const std::string& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// The size of a file `process` has open for writing in `directory`, if any.
std::optional<std::int64_t> file_being_written(pid_t process, const std::string& directory) {
    // Each entry under /proc/PID/fd is a symlink to an open file. The fdinfo file of the same
    // descriptor gives its open flags in octal after the flags: field.
    const std::string fds = "/proc/" + std::to_string(process) + "/fd";
    DIR* entries = opendir(fds.c_str());
    if (entries == nullptr) {
        return std::nullopt;
    }
    std::optional<std::int64_t> size;
    while (const dirent* entry = readdir(entries)) {
        const std::string link = fds + "/" + entry->d_name;
        char target[4096];
        const ssize_t length = readlink(link.c_str(), target, sizeof target);
        // Only descriptors whose target path starts with the directory count. A failed readlink,
        // as for the . and .. entries, gives a length of -1 and is skipped.
        if (length <= 0 ||
            std::string(target, static_cast<std::size_t>(length)).rfind(directory, 0) != 0) {
            continue;
        }
        std::ifstream info("/proc/" + std::to_string(process) + "/fdinfo/" + entry->d_name);
        std::string field;
        std::string flags;
        while (info >> field && field != "flags:") {
        }
        info >> flags;
        struct stat file {};
        // O_ACCMODE keeps only the access bits, so a write-only descriptor qualifies and a
        // read-write one does not. If several descriptors match, the last one's size is returned.
        if (!flags.empty() && (std::strtol(flags.c_str(), nullptr, 8) & O_ACCMODE) == O_WRONLY &&
            stat(link.c_str(), &file) == 0) {
            size = file.st_size;
        }
    }
    closedir(entries);
    return size;
}

TEST(CliKill, AMergeKilledMidWayLeavesNoExtraFile) {
    TempDir dir;
    // 256 << 20 is 268,435,456 bytes.
    const std::int64_t size = std::int64_t{256} << 20;
    {
        // Mostly a hole, with data in places: the pieces hold every byte all the same.
        const int fd = open(dir.file("data.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, size), 0);
        const std::string block = random_bytes(1 << 20, 3);
        // 1 MiB blocks go at offset 0, at a third of the size and at the last MiB; the rest stays
        // a hole.
        for (const std::int64_t at : {std::int64_t{0}, size / 3, size - (1 << 20)}) {
            ASSERT_EQ(pwrite(fd, block.data(), block.size(), at),
                      static_cast<ssize_t>(block.size()));
        }
        close(fd);
    }
    ASSERT_EQ(wait_for(start_cli({"split", "data.bin", "-n", "4"}, dir.path())), 0);
    fs::remove(dir.file("data.bin"));
    const auto before = entries_of(dir.path());
    ASSERT_EQ(before.size(), 5u);

    const pid_t merge = start_cli({"merge", "data.qorvani"}, dir.path());
    bool killed = false;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The loop polls without sleeping until the output holds some but not all of the bytes. If the
    // merge exits first, the loop ends early and the assertion below fails, instead of the test
    // waiting out the 60 seconds.
    while (!killed && std::chrono::steady_clock::now() < give_up) {
        const auto written = file_being_written(merge, dir.path());
        if (written && *written > 0 && *written < size) {
            killed = kill(merge, SIGKILL) == 0;
        } else if (waitpid(merge, nullptr, WNOHANG) == merge) {
            break;
        }
    }
    // The kill is sent anyway so the child can't outlive the test, and wait_for reaps it.
    if (!killed) {
        kill(merge, SIGKILL);
    }
    wait_for(merge);
    ASSERT_TRUE(killed) << "the merge ended before it could be killed while writing";
    // An unchanged listing means neither a partial output nor any other new file was left behind.
    EXPECT_EQ(entries_of(dir.path()), before);

    // Nothing was lost: the next merge rebuilds the file.
    EXPECT_EQ(wait_for(start_cli({"merge", "data.qorvani"}, dir.path())), 0);
    EXPECT_EQ(entries_of(dir.path()), std::set<std::string>{"data.bin"});
    EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(dir.file("data.bin"))), size);
}

}  // namespace
}  // namespace sundrel::testing
