// Staged files of the Linux file system: written unseen, published under the target's
// name, and nothing left behind however the writer ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "platform/linux_file_system.h"
#include "platform/staging_name.h"
#include "tests/support/file_bits.h"
#include "tests/support/temp_dir.h"

namespace sundrel {
namespace {

using testing::bytes_of;
using testing::permissions_of;

using testing::read_file;
using testing::TempDir;
using testing::write_file;
namespace fs = std::filesystem;

// Lists only the names directly in the folder, hidden ones included, as a sorted set so whole
// listings compare with ==; a missing folder throws filesystem_error.
std::set<std::string> entries_of(const std::string& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

bool unnamed_files_work(const std::string& directory) {
    // An O_TMPFILE file has no name and vanishes on close, so the probe leaves nothing behind;
    // open fails where the file system lacks support.
    const int fd = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

// Each case runs with unnamed files and with the hidden file that stands in for them.
class StagedFileTest : public ::testing::TestWithParam<UnnamedFiles> {
  protected:
    void SetUp() override {
        // Only the unnamed variant is skipped; the hidden-file variant runs everywhere.
        if (unnamed() && !unnamed_files_work(dir.path())) {
            GTEST_SKIP() << "no O_TMPFILE on the file system of " << dir.path();
        }
    }
    bool unnamed() const { return GetParam() == UnnamedFiles::when_supported; }
    std::string target() const { return dir.file("report.doc"); }

    // The entries a staged file adds to the directory while it is written.
    std::set<std::string> staging_entries(const std::set<std::string>& before) {
        std::set<std::string> added;
        for (const auto& name : entries_of(dir.path())) {
            if (!before.contains(name)) {
                added.insert(name);
            }
        }
        return added;
    }

    TempDir dir;
    // Declared after dir, so it is built after the folder exists and destroyed before the folder
    // is removed.
    LinuxFileSystem files{GetParam()};
};

TEST_P(StagedFileTest, ANewTargetAppearsOnlyWhenPublished) {
    auto staged = files.stage(target(), 0666);
    ASSERT_NE(staged, nullptr);
    ASSERT_TRUE(staged->output().write(bytes_of("new content")));
    const auto added = staging_entries({});
    // Unnamed staging must show nothing in the folder; the hidden variant shows exactly one entry,
    // named after the target.
    if (unnamed()) {
        EXPECT_TRUE(added.empty()) << *added.begin();
    } else {
        ASSERT_EQ(added.size(), 1u);
        EXPECT_TRUE(is_staging_name(*added.begin(), target())) << *added.begin();
    }
    // publish(false) does not replace; the target is absent here, so it succeeds and only the
    // target remains.
    ASSERT_TRUE(staged->publish(false));
    EXPECT_EQ(read_file(target()), "new content");
    EXPECT_EQ(entries_of(dir.path()), std::set<std::string>{"report.doc"});
}

TEST_P(StagedFileTest, PublishWithoutReplaceFailsWhenATargetAppeared) {
    auto staged = files.stage(target(), 0666);
    ASSERT_NE(staged, nullptr);
    ASSERT_TRUE(staged->output().write(bytes_of("new")));
    // Another writer creates the target after staging began; publishing without replace must fail
    // and leave that file as it is.
    write_file(target(), "someone else's");
    EXPECT_FALSE(staged->publish(false));
    // Dropping the unpublished staged file must also remove its hidden entry.
    staged.reset();
    EXPECT_EQ(read_file(target()), "someone else's");
    EXPECT_EQ(entries_of(dir.path()), std::set<std::string>{"report.doc"});
}

TEST_P(StagedFileTest, PublishWithReplaceTakesTheTargetsPlace) {
    write_file(target(), "old content");
    auto staged = files.stage(target(), 0666);
    ASSERT_NE(staged, nullptr);
    ASSERT_TRUE(staged->output().write(bytes_of("new")));
    // Until publish, the target keeps its old content while the new bytes sit in the staged file.
    EXPECT_EQ(read_file(target()), "old content");
    ASSERT_TRUE(staged->publish(true));
    EXPECT_EQ(read_file(target()), "new");
    EXPECT_EQ(entries_of(dir.path()), std::set<std::string>{"report.doc"});
    EXPECT_FALSE(staged->publish(true));  // once only
}

TEST_P(StagedFileTest, ACopyInTheKernelLandsInTheStagedFile) {
    const std::string content = testing::random_bytes(3 << 20, 5);
    write_file(dir.file("source"), content);
    auto in = files.open_read(dir.file("source"));
    auto staged = files.stage(target(), 0666);
    ASSERT_NE(staged, nullptr);
    ASSERT_EQ(staged->output().copy_from(*in, 0, in->size()), CopyResult::copied);
    ASSERT_TRUE(staged->publish(true));
    EXPECT_EQ(read_file(target()), content);
}

TEST_P(StagedFileTest, DroppedUnpublishedLeavesNothing) {
    write_file(target(), "old");
    // One staged file is dropped empty and one after a partial write; each is destroyed at the end
    // of its round.
    for (const bool write_some : {false, true}) {
        auto staged = files.stage(target(), 0666);
        ASSERT_NE(staged, nullptr);
        if (write_some) {
            ASSERT_TRUE(staged->output().write(bytes_of("partial")));
        }
    }
    EXPECT_EQ(read_file(target()), "old");
    EXPECT_EQ(entries_of(dir.path()), std::set<std::string>{"report.doc"});
}

TEST_P(StagedFileTest, PermissionsAreThoseOfAReplacedFileElseAskedForLessTheUmask) {
    // A replaced file's mode wins over both the asked mode and the umask, so 0604 stays 0604 under
    // umask 077; with no file the result is asked minus umask, 0666 & ~022 = 0644.
    const struct {
        std::optional<mode_t> existing;
        std::uint32_t asked;
        mode_t umask;
        mode_t result;
    } cases[] = {
        {std::nullopt, 0666, 022, 0644}, {std::nullopt, 0600, 022, 0600},
        {std::nullopt, 0666, 077, 0600}, {std::nullopt, 0640, 0, 0640},
        {0640, 0666, 022, 0640},         {0604, 0666, 077, 0604},
        {0600, 0644, 0, 0600},
    };
    for (const auto& c : cases) {
        // Each case starts without a target; fs::remove just returns false when there is none.
        fs::remove(target());
        if (c.existing) {
            write_file(target(), "old");
            ASSERT_EQ(::chmod(target().c_str(), *c.existing), 0);
        }
        // The umask is process-wide, so it is set just around stage and restored at once; the
        // expected modes show it is taken at staging time.
        const mode_t previous = ::umask(c.umask);
        auto staged = files.stage(target(), c.asked);
        ::umask(previous);
        ASSERT_NE(staged, nullptr);
        ASSERT_TRUE(staged->publish(true));
        EXPECT_EQ(permissions_of(target()), c.result)
            << std::oct << c.asked << " umask " << c.umask;
    }
}

TEST_P(StagedFileTest, NoStagingWhereNoFileCanBe) {
    // A missing parent folder, an empty path and a path that is a folder all give nullptr.
    EXPECT_EQ(files.stage(dir.file("missing/target"), 0666), nullptr);
    EXPECT_EQ(files.stage("", 0666), nullptr);
    EXPECT_EQ(files.stage(dir.path(), 0666), nullptr);
}

TEST_P(StagedFileTest, ATargetWithoutDirectoryIsStagedInTheCurrentOne) {
    const auto previous = fs::current_path();
    fs::current_path(dir.path());
    auto staged = files.stage("plain.txt", 0666);
    const bool published =
        staged && staged->output().write(bytes_of("x")) && staged->publish(false);
    // The working folder is restored before the checks, so a failing check cannot leave it changed
    // for later tests.
    fs::current_path(previous);
    EXPECT_TRUE(published);
    EXPECT_EQ(read_file(dir.file("plain.txt")), "x");
}

// File names are limited to 255 bytes: the 252-byte name fits, but a dot, that name and the
// 15-byte staging suffix would make 268.
TEST_P(StagedFileTest, ALongNameStillFits) {
    std::string name;
    for (int i = 0; i < 84; ++i) {
        name += "分";  // 252 bytes: the staging name must shorten it
    }
    write_file(dir.file(name), "old");
    auto staged = files.stage(dir.file(name), 0666);
    ASSERT_NE(staged, nullptr);
    ASSERT_TRUE(staged->output().write(bytes_of("new")));
    ASSERT_TRUE(staged->publish(true));
    EXPECT_EQ(read_file(dir.file(name)), "new");
    EXPECT_EQ(entries_of(dir.path()), std::set<std::string>{name});
}

// A writer killed while it writes: with unnamed files nothing remains; the hidden file
// that remains otherwise is what the next staging of the target clears.
TEST_P(StagedFileTest, AKilledWriterLeavesNothingTheNextOneKeeps) {
    write_file(target(), "old");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child stages 1 << 20 bytes with a file system of its own, reports 1 or 0 through the
    // pipe, then pauses until the parent kills it.
    if (child == 0) {
        LinuxFileSystem own{GetParam()};
        auto staged = own.stage(target(), 0666);
        const bool written = staged && staged->output().write(bytes_of(std::string(1 << 20, 'x')));
        const char state = written ? '1' : '0';
        (void)!::write(ready[1], &state, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char state = 0;
    // Waiting for the byte ensures the kill comes after the write.
    ASSERT_EQ(::read(ready[0], &state, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // Checked only after the kill and reap, so a failed write cannot return early and leave the
    // child paused.
    ASSERT_EQ(state, '1');

    const auto left = entries_of(dir.path());
    if (unnamed()) {
        EXPECT_EQ(left, std::set<std::string>{"report.doc"});
    } else {
        // The target plus one hidden staging file left by the killed writer.
        EXPECT_EQ(left.size(), 2u);
    }
    // With the file system's own cleanup the leftover goes and the target keeps its content.
    files.remove_stale_staging(target());
    EXPECT_EQ(entries_of(dir.path()), std::set<std::string>{"report.doc"});
    EXPECT_EQ(read_file(target()), "old");
}

INSTANTIATE_TEST_SUITE_P(Both, StagedFileTest,
                         ::testing::Values(UnnamedFiles::when_supported, UnnamedFiles::never),
                         [](const auto& param_info) {
                             return param_info.param == UnnamedFiles::never
                                        ? std::string("HiddenFile")
                                        : std::string("Unnamed");
                         });

class StaleStagingTest : public ::testing::Test {
  protected:
    std::string target() const { return dir.file("report.doc"); }
    TempDir dir;
    LinuxFileSystem files;
};

TEST_F(StaleStagingTest, RemovesOnlyTheLeftoversOfThatTarget) {
    // A dot, the target's name, the fixed suffix and exactly six letters or digits in either case.
    const std::string removed[] = {".report.doc.sundrel-abc123", ".report.doc.sundrel-ZZ9z0a"};
    const std::string kept[] = {
        "report.doc",
        ".report.doc.sundrel-abc12",     // too short
        ".report.doc.sundrel-abc1234",   // too long
        ".report.doc.sundrel-ab_123",    // not a letter or digit
        ".report.doc.sundrel-abc123~",   // an editor's backup of one
        "report.doc.sundrel-abc123",     // not hidden
        ".report.docx.sundrel-abc123",   // another target's
        ".report.doc.XXXabc",            // the settings files' temporary names
        ".Report.doc.sundrel-abc123",    // names are case-sensitive
        ".report.doc.sundrel-abc123.d",  // a directory, below
    };
    for (const auto& name : removed) {
        write_file(dir.file(name), "left over");
    }
    for (const auto& name : kept) {
        write_file(dir.file(name), "keep");
    }
    // A folder, a link to the target and a dangling link all have staging-shaped names and are
    // kept, so only regular files are removed; the check of the target's content shows the link
    // was not followed.
    fs::create_directory(dir.file(".report.doc.sundrel-dir123"));
    fs::create_symlink(target(), dir.file(".report.doc.sundrel-lnk123"));
    fs::create_symlink(dir.file("nowhere"), dir.file(".report.doc.sundrel-dgl123"));

    files.remove_stale_staging(target());

    std::set<std::string> expected(std::begin(kept), std::end(kept));
    expected.insert(
        {".report.doc.sundrel-dir123", ".report.doc.sundrel-lnk123", ".report.doc.sundrel-dgl123"});
    EXPECT_EQ(entries_of(dir.path()), expected);
    EXPECT_EQ(read_file(target()), "keep");
}

TEST_F(StaleStagingTest, AFileStillBeingWrittenIsKept) {
    // create_beside() and a hidden staging file of a running writer.
    auto beside = files.create_beside(target(), 0666);
    ASSERT_NE(beside, nullptr);
    LinuxFileSystem hidden{UnnamedFiles::never};
    auto staged = hidden.stage(target(), 0666);
    ASSERT_NE(staged, nullptr);
    const auto during = entries_of(dir.path());
    ASSERT_EQ(during.size(), 2u);
    for (const auto& name : during) {
        EXPECT_TRUE(is_staging_name(name, target())) << name;
    }
    files.remove_stale_staging(target());
    EXPECT_EQ(entries_of(dir.path()), during);

    // Once its writer is gone, an old create_beside() file is a leftover like any.
    ASSERT_TRUE(beside->finish(false));
    files.remove_stale_staging(target());
    EXPECT_EQ(entries_of(dir.path()).size(), 1u);
    staged.reset();
    EXPECT_TRUE(entries_of(dir.path()).empty());
}

TEST_F(StaleStagingTest, NamesAreDerivedFromTheTargetsName) {
    std::string long_name;
    for (int i = 0; i < 84; ++i) {
        long_name += "分";
    }
    // A relative target matches, and so does an entry with literal X letters; five characters, a
    // slash inside the name, or the unshortened long name do not, and a name built for another
    // folder's target matches since only the file name counts.
    const struct {
        std::string target;
        std::string entry;
        bool matches;
    } cases[] = {
        {"/a/report.doc", ".report.doc.sundrel-abc123", true},
        {"report.doc", ".report.doc.sundrel-abc123", true},
        {"/a/report.doc", ".report.doc.sundrel-XXXXXX", true},
        {"/a/report.doc", ".report.doc.sundrel-abc12", false},
        {"/a/report.doc", ".a/report.doc.sundrel-abc123", false},
        {"/a/" + long_name, "." + long_name + ".sundrel-abc123", false},
        {"/a/" + long_name, staging_name_template(long_name), true},
        {"/a/" + long_name, random_staging_name("/b/" + long_name), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_staging_name(c.entry, c.target), c.matches) << c.target << " " << c.entry;
    }
    const std::string shortened = staging_name_template(long_name);
    // 79 characters of 3 bytes give 237, and 1 + 237 + 15 = 253 fits in 255; an 80th character
    // would make 256.
    EXPECT_LE(shortened.size(), 255u);
    // Cut at a character boundary: 79 whole characters.
    EXPECT_EQ(shortened, "." + long_name.substr(0, 79 * 3) + ".sundrel-XXXXXX");
    EXPECT_NE(random_staging_name("x"), random_staging_name("x"));
}

}  // namespace
}  // namespace sundrel
