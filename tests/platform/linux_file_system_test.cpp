/*
 * Tests LinuxFileSystem against real files in a fresh temporary folder per test: offset reads,
 * output files that are created, written and finished once, unnamed scratch files, folder
 * durability passes, ranged copies, hidden files made beside a target for a later replace, and
 * name-level delete, copy, rename, same-file and open-folder lookups. Results are checked through
 * read_file and std::filesystem rather than through the class itself. Each copy range runs twice,
 * from a file opened by the same LinuxFileSystem and from an in-memory input, so both copy paths
 * meet one table of cases. Tests that depend on /dev/shm being another filesystem, on O_TMPFILE or
 * on not running as root skip instead of failing.
 */
#include "platform/linux_file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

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

// Each TEST_F and each parameterised test built on this fixture gets its own LinuxFileSystem and
// an empty TempDir, so no test sees another's files.
class LinuxFileSystemTest : public ::testing::Test {
  protected:
    LinuxFileSystem files;
    TempDir dir;
};

TEST_F(LinuxFileSystemTest, OpenReadGivesSizeAndReadsAtOffsets) {
    const std::string content = testing::random_bytes(5000, 7);
    write_file(dir.file("in"), content);
    auto in = files.open_read(dir.file("in"));
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->size(), 5000);

    std::string middle(100, '\0');
    // Reads bytes 1234 to 1333, well inside the file, then a span whose end is exactly the size,
    // 4990 + 10 = 5000, so a read may end at the last byte.
    ASSERT_TRUE(in->read_at(1234, {reinterpret_cast<std::uint8_t*>(middle.data()), 100}));
    EXPECT_EQ(middle, content.substr(1234, 100));
    std::string tail(10, '\0');
    ASSERT_TRUE(in->read_at(4990, {reinterpret_cast<std::uint8_t*>(tail.data()), 10}));
    EXPECT_EQ(tail, content.substr(4990));
}

// With 10 bytes and a 4-byte buffer: offset 7 needs bytes 7 to 10, one past the end; 10 starts at
// the end; -1 is before the start; only 6, ending exactly at 10, succeeds. A read gives the whole
// span or fails, never a short read.
TEST_F(LinuxFileSystemTest, ReadBeyondTheEndOrBeforeTheStartFails) {
    write_file(dir.file("in"), "0123456789");
    auto in = files.open_read(dir.file("in"));
    ASSERT_NE(in, nullptr);
    std::uint8_t buffer[4];
    EXPECT_FALSE(in->read_at(7, buffer));
    EXPECT_FALSE(in->read_at(10, buffer));
    EXPECT_FALSE(in->read_at(-1, buffer));
    EXPECT_TRUE(in->read_at(6, buffer));
}

TEST_F(LinuxFileSystemTest, EmptyFileOpensWithSizeZero) {
    write_file(dir.file("empty"), "");
    auto in = files.open_read(dir.file("empty"));
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->size(), 0);
}

// Empty path, missing name, a folder with and without trailing slash, and a FIFO all give nullptr;
// only a regular file opens.
TEST_F(LinuxFileSystemTest, OpenReadRefusesWhatIsNoRegularFile) {
    fs::create_directory(dir.file("folder"));
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    for (const std::string& path :
         {std::string(), dir.file("missing"), dir.file("folder"), dir.path(), dir.file("pipe")}) {
        EXPECT_EQ(files.open_read(path), nullptr) << path;
    }
}

// The 25-byte old content is gone as soon as create returns, before any write; an empty write
// succeeds and changes nothing.
TEST_F(LinuxFileSystemTest, CreateEmptiesAnExistingFile) {
    write_file(dir.file("out"), "a much longer old content");
    auto out = files.create(dir.file("out"), 0666);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->path(), dir.file("out"));
    EXPECT_EQ(read_file(dir.file("out")), "");
    ASSERT_TRUE(out->write(bytes_of("new")));
    ASSERT_TRUE(out->write(bytes_of("")));
    ASSERT_TRUE(out->write(bytes_of(" data")));
    ASSERT_TRUE(out->finish(true));
    EXPECT_EQ(read_file(dir.file("out")), "new data");
}

// Create refuses an empty path, a folder, a name under a missing folder and a FIFO.
TEST_F(LinuxFileSystemTest, CreateFailsWhereNoFileCanBe) {
    fs::create_directory(dir.file("folder"));
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    for (const std::string& path :
         {std::string(), dir.file("folder"), dir.file("missing/out"), dir.file("pipe")}) {
        EXPECT_EQ(files.create(path, 0666), nullptr) << path;
    }
}

// A pass needs a folder to hold open from before the writes.
TEST_F(LinuxFileSystemTest, ADurabilityPassIsTakenOnAFolderAndSyncs) {
    write_file(dir.file("file"), "content");
    // The pass is taken before the later write, and its sync still succeeds after that write.
    const auto pass = files.durability_pass(dir.path());
    ASSERT_NE(pass, nullptr);
    write_file(dir.file("written after"), "more");
    EXPECT_TRUE(pass->sync());
    EXPECT_NE(files.durability_pass(""), nullptr);  // the working folder
    // A missing folder and a regular file both give no pass.
    EXPECT_EQ(files.durability_pass(dir.file("missing/")), nullptr);
    EXPECT_EQ(files.durability_pass(dir.file("file")), nullptr);
}

// A scratch file keeps what goes in at any offset and shows no name in its folder at
// any time; a file system set to go without unnamed files has none to give.
TEST_F(LinuxFileSystemTest, AScratchFileHasNoNameAndGivesBackWhatWentIn) {
    auto scratch = files.scratch(dir.path());
    // Without O_TMPFILE support the scratch file is nullptr, and the test skips rather than fails.
    if (scratch == nullptr) {
        GTEST_SKIP() << "no O_TMPFILE on the file system of " << dir.path();
    }
    const std::string later = testing::random_bytes(300000, 3);
    const std::string first = testing::random_bytes(1000, 4);
    // Writing at 400000 first leaves a gap before it and makes the file 700000 bytes long; the
    // later write at 0 fills only the first 1000 bytes of that gap.
    ASSERT_TRUE(scratch->write_at(400000, bytes_of(later)));
    ASSERT_TRUE(scratch->write_at(0, bytes_of(first)));
    // The folder stays empty while data goes in, so the scratch file never had a name in it.
    EXPECT_TRUE(fs::is_empty(dir.path()));

    std::string back(later.size(), '\0');
    ASSERT_TRUE(
        scratch->read_at(400000, {reinterpret_cast<std::uint8_t*>(back.data()), back.size()}));
    EXPECT_EQ(back, later);
    back.resize(first.size());
    ASSERT_TRUE(scratch->read_at(0, {reinterpret_cast<std::uint8_t*>(back.data()), back.size()}));
    EXPECT_EQ(back, first);
    // Past what was written is no read at all.
    std::string past(10, '\0');
    // 699995 + 10 = 700005 is five bytes past the 700000 written, so the read fails instead of
    // returning a short span.
    EXPECT_FALSE(scratch->read_at(700000 - 5, {reinterpret_cast<std::uint8_t*>(past.data()), 10}));
    // Dropping the scratch file leaves the folder just as empty.
    scratch.reset();
    EXPECT_TRUE(fs::is_empty(dir.path()));

    // With UnnamedFiles::never, scratch gives nullptr and puts no named file in the folder in its
    // place.
    LinuxFileSystem without_unnamed{UnnamedFiles::never};
    EXPECT_EQ(without_unnamed.scratch(dir.path()), nullptr);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(LinuxFileSystemTest, FinishOnceThenNothingMoreIsWritten) {
    auto out = files.create(dir.file("out"), 0666);
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(out->write(bytes_of("abc")));
    // A second finish and any later write both fail, and the file keeps only the bytes written
    // before the first finish.
    EXPECT_TRUE(out->finish(false));
    EXPECT_FALSE(out->finish(false));
    EXPECT_FALSE(out->write(bytes_of("x")));
    EXPECT_EQ(read_file(dir.file("out")), "abc");
}

// Destroying an output without finish neither removes the file nor drops bytes already written.
TEST_F(LinuxFileSystemTest, UnfinishedFileKeepsWhatWasWritten) {
    {
        auto out = files.create(dir.file("out"), 0666);
        ASSERT_NE(out, nullptr);
        ASSERT_TRUE(out->write(bytes_of("partial")));
    }
    EXPECT_EQ(read_file(dir.file("out")), "partial");
}

// An input that is no Linux file, so the copy takes the chunked path.
class MemoryInput : public InputFile {
  public:
    // A fixed 0644, since no file backs this input.
    std::uint32_t permissions() const override { return 0644; }

  public:
    explicit MemoryInput(std::string bytes) : bytes_(std::move(bytes)) {}
    std::int64_t size() const override { return static_cast<std::int64_t>(bytes_.size()); }
    // Counts every call, failed ones too, so a test can tell how many chunks the copy read; a
    // negative offset or a span ending past the string fails like a Linux input.
    bool read_at(std::int64_t offset, std::span<std::uint8_t> out) override {
        ++reads;
        if (offset < 0 || static_cast<std::size_t>(offset) + out.size() > bytes_.size()) {
            return false;
        }
        std::copy_n(bytes_.data() + offset, out.size(), reinterpret_cast<char*>(out.data()));
        return true;
    }
    // Number of read_at calls since construction.
    int reads = 0;

  private:
    std::string bytes_;
};

// Over two chunks of the chunked copy.
const std::int64_t source_size = (std::int64_t{5} << 20) / 2 + 3;

// One copy range: name becomes the test suffix, offset and length go unchanged to copy_from, and
// succeeds says whether it must return CopyResult::copied.
struct CopyCase {
    const char* name;
    std::int64_t offset;
    std::int64_t length;
    bool succeeds;
};

class CopyFromTest : public LinuxFileSystemTest, public ::testing::WithParamInterface<CopyCase> {
  protected:
    // source_size is 5 MiB / 2 + 3 = 2621443 bytes, regenerated for each test.
    const std::string source = testing::random_bytes(static_cast<std::size_t>(source_size), 11);

    // "head:" before and ":tail" after show the copy lands at the current write position and that
    // later writes follow it; even after a failed copy the output must still take writes and
    // finish.
    void check(InputFile& in) {
        const CopyCase& c = GetParam();
        auto out = files.create(dir.file("out"), 0666);
        ASSERT_NE(out, nullptr);
        ASSERT_TRUE(out->write(bytes_of("head:")));
        EXPECT_EQ(out->copy_from(in, c.offset, c.length) == CopyResult::copied, c.succeeds);
        ASSERT_TRUE(out->write(bytes_of(":tail")));
        ASSERT_TRUE(out->finish(false));
        // After a failed copy the content is not checked, only that copied was not reported.
        if (c.succeeds) {
            EXPECT_EQ(read_file(dir.file("out")),
                      "head:" +
                          source.substr(static_cast<std::size_t>(c.offset),
                                        static_cast<std::size_t>(c.length)) +
                          ":tail");
        }
    }
};

TEST_P(CopyFromTest, FromALinuxFile) {
    write_file(dir.file("in"), source);
    auto in = files.open_read(dir.file("in"));
    ASSERT_NE(in, nullptr);
    check(*in);
}

TEST_P(CopyFromTest, FromAnyOtherInput) {
    MemoryInput in(source);
    check(in);
}

// PastTheEnd asks for 12345 + 2621443 - 12344 = 2621444 bytes, one past the end; UpToTheEnd ends
// exactly at it; Nothing copies zero bytes at 17 and still succeeds; Middle is 1.5 MiB from offset
// 1000.
INSTANTIATE_TEST_SUITE_P(
    Ranges, CopyFromTest,
    ::testing::Values(CopyCase{"Whole", 0, source_size, true}, CopyCase{"Nothing", 17, 0, true},
                      CopyCase{"Middle", 1000, (std::int64_t{3} << 20) / 2, true},
                      CopyCase{"UpToTheEnd", 12345, source_size - 12345, true},
                      CopyCase{"PastTheEnd", 12345, source_size - 12344, false},
                      CopyCase{"NegativeOffset", -1, 10, false},
                      CopyCase{"NegativeLength", 0, -1, false}),
    [](const auto& test) { return std::string(test.param.name); });

// Between file systems the kernel may refuse to copy; the copy goes on in user space.
TEST_F(LinuxFileSystemTest, CopyFromAnotherFileSystem) {
    struct stat shm {};
    struct stat here {};
    // The test needs /dev/shm on a different device from the temporary folder; otherwise it skips.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.path().c_str(), &here) != 0 ||
        shm.st_dev == here.st_dev) {
        GTEST_SKIP() << "no second file system at /dev/shm";
    }
    std::string pattern = "/dev/shm/sundrel-test-XXXXXX";
    // mkstemp makes a unique file under /dev/shm; its descriptor is closed at once and the file is
    // written by name.
    const int fd = ::mkstemp(pattern.data());
    ASSERT_GE(fd, 0);
    ::close(fd);
    const std::string content = testing::random_bytes(3 << 20, 4);
    write_file(pattern, content);
    auto in = files.open_read(pattern);
    ASSERT_NE(in, nullptr);
    auto out = files.create(dir.file("out"), 0666);
    ASSERT_NE(out, nullptr);
    // 3 MiB from offset 5 to the end, from a file on one filesystem to a file on another.
    EXPECT_EQ(out->copy_from(*in, 5, in->size() - 5), CopyResult::copied);
    EXPECT_TRUE(out->finish(false));
    ::unlink(pattern.c_str());
    EXPECT_EQ(read_file(dir.file("out")), content.substr(5));
}

TEST_F(LinuxFileSystemTest, ChunkedCopyReadsInMebibytes) {
    // 2 MiB + 1 = 2097153 bytes.
    MemoryInput in(std::string((std::size_t{1} << 20) * 2 + 1, 'x'));
    auto out = files.create(dir.file("out"), 0666);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->copy_from(in, 0, in.size()), CopyResult::copied);
    // Reads of 1 MiB, 1 MiB and 1 byte make three, so each chunk is at most one mebibyte.
    EXPECT_EQ(in.reads, 3);
    ASSERT_TRUE(out->finish(false));
    EXPECT_EQ(fs::file_size(dir.file("out")), (std::size_t{1} << 20) * 2 + 1);
}

TEST_F(LinuxFileSystemTest, CreateBesideMakesAHiddenFileInTheTargetsDirectory) {
    // Umask 022 turns the requested 0666 into 0644; the old mask comes back right after the call,
    // before any assert can end the test.
    const mode_t mask = ::umask(022);
    auto out = files.create_beside(dir.file("report.doc"), 0666);
    ::umask(mask);
    ASSERT_NE(out, nullptr);
    const std::string name = fs::path(out->path()).filename().string();
    EXPECT_EQ(fs::path(out->path()).parent_path(), fs::path(dir.file("report.doc")).parent_path());
    // The name starts with a dot, the target's name and ".sundrel-"; the new file is empty and the
    // target itself is not created.
    EXPECT_EQ(name.rfind(".report.doc.sundrel-", 0), 0u) << name;
    EXPECT_EQ(fs::file_size(out->path()), 0u);
    EXPECT_EQ(permissions_of(out->path()), 0644u);
    EXPECT_FALSE(fs::exists(dir.file("report.doc")));
    EXPECT_TRUE(out->finish(false));
}

TEST_F(LinuxFileSystemTest, CreateBesideKeepsTheTargetsPermissions) {
    write_file(dir.file("private"), "secret");
    ASSERT_EQ(::chmod(dir.file("private").c_str(), 0600), 0);
    // An existing 0600 target gives 0600, not the 0666 asked for.
    auto out = files.create_beside(dir.file("private"), 0666);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(permissions_of(out->path()), 0600u);
}

TEST_F(LinuxFileSystemTest, CreateBesideATargetWithoutDirectoryUsesTheCurrentOne) {
    const auto previous = fs::current_path();
    // The working folder is restored before the asserts, so a failing assert does not leave later
    // tests in the temporary folder.
    fs::current_path(dir.path());
    auto out = files.create_beside("plain.txt", 0666);
    fs::current_path(previous);
    ASSERT_NE(out, nullptr);
    // The returned path stays relative, with no slash, and the file exists in the folder that was
    // current during the call.
    EXPECT_EQ(out->path().find('/'), std::string::npos);
    EXPECT_TRUE(fs::exists(dir.file(out->path())));
}

TEST_F(LinuxFileSystemTest, CreateBesideALongNameStillFits) {
    // 80 three-byte characters: 240 bytes, at the limit of a file name with the suffix.
    std::string name;
    for (int i = 0; i < 80; ++i) {
        name += "分";
    }
    auto out = files.create_beside(dir.file(name), 0666);
    ASSERT_NE(out, nullptr);
    // Whatever is added to the 240-byte name, the created name stays within 255 bytes.
    EXPECT_LE(fs::path(out->path()).filename().string().size(), 255u);
}

TEST_F(LinuxFileSystemTest, CreateBesideFailsInAMissingDirectory) {
    // A missing folder and an empty target both give nullptr.
    EXPECT_EQ(files.create_beside(dir.file("missing/target"), 0666), nullptr);
    EXPECT_EQ(files.create_beside("", 0666), nullptr);
}

TEST_F(LinuxFileSystemTest, ReplaceKeepsTheOldContentUntilTheRename) {
    write_file(dir.file("target"), "old content");
    auto out = files.create_beside(dir.file("target"), 0666);
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(out->write(bytes_of("new")));
    // Neither the write nor finish touches the target; only replace puts the new content in place.
    EXPECT_EQ(read_file(dir.file("target")), "old content");
    ASSERT_TRUE(out->finish(true));
    EXPECT_EQ(read_file(dir.file("target")), "old content");

    EXPECT_TRUE(files.replace(out->path(), dir.file("target")));
    EXPECT_EQ(read_file(dir.file("target")), "new");
    // After replace the hidden name is gone, since the file was moved, not copied.
    EXPECT_FALSE(fs::exists(out->path()));
}

TEST_F(LinuxFileSystemTest, FailedReplaceLeavesTheTarget) {
    write_file(dir.file("target"), "old");
    // A missing or empty source fails and leaves the target as it was.
    EXPECT_FALSE(files.replace(dir.file("missing"), dir.file("target")));
    EXPECT_FALSE(files.replace("", dir.file("target")));
    EXPECT_EQ(read_file(dir.file("target")), "old");

    fs::create_directory(dir.file("folder"));
    write_file(dir.file("temp"), "new");
    // A folder target is not replaced by a file.
    EXPECT_FALSE(files.replace(dir.file("temp"), dir.file("folder")));
    EXPECT_TRUE(fs::is_directory(dir.file("folder")));
}

// path is relative to the test folder; an empty string stands for the empty path itself.
struct ReplaceableCase {
    const char* name;
    const char* path;
    bool replaceable;
};

class ReplaceableTest : public LinuxFileSystemTest,
                        public ::testing::WithParamInterface<ReplaceableCase> {};

TEST_P(ReplaceableTest, Answers) {
    write_file(dir.file("file"), "x");
    fs::create_directory(dir.file("folder"));
    fs::create_symlink(dir.file("folder"), dir.file("link-to-folder"));
    fs::create_symlink(dir.file("file"), dir.file("link-to-file"));
    fs::create_symlink(dir.file("gone"), dir.file("dangling"));
    // Kept empty instead of going through dir.file, which would name the test folder.
    const std::string path = *GetParam().path == '\0' ? "" : dir.file(GetParam().path);
    EXPECT_EQ(files.replaceable(path), GetParam().replaceable);
}

// A file, a link to a file and even a dangling link are replaceable; missing names, folders, a
// trailing slash, a link to a folder and the empty path are not.
INSTANTIATE_TEST_SUITE_P(Entries, ReplaceableTest,
                         ::testing::Values(ReplaceableCase{"File", "file", true},
                                           ReplaceableCase{"LinkToFile", "link-to-file", true},
                                           ReplaceableCase{"DanglingLink", "dangling", true},
                                           ReplaceableCase{"Missing", "missing", false},
                                           ReplaceableCase{"Folder", "folder", false},
                                           ReplaceableCase{"TrailingSlash", "folder/", false},
                                           ReplaceableCase{"LinkToFolder", "link-to-folder", false},
                                           ReplaceableCase{"Empty", "", false}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(LinuxFileSystemTest, NotReplaceableInAReadOnlyDirectory) {
    // Root can change a folder without write permission, so the check would not hold.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root ignores directory permissions";
    }
    fs::create_directory(dir.file("locked"));
    write_file(dir.file("locked/file"), "x");
    // Read and search only, no write: nothing in the folder can be renamed over, even a regular
    // file.
    fs::permissions(dir.file("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(files.replaceable(dir.file("locked/file")));
}

TEST_F(LinuxFileSystemTest, DeleteFileRemovesFilesOnly) {
    write_file(dir.file("file"), "x");
    fs::create_directory(dir.file("folder"));
    fs::create_symlink(dir.file("folder"), dir.file("link"));

    EXPECT_TRUE(files.delete_file(dir.file("file")));
    EXPECT_FALSE(fs::exists(dir.file("file")));
    // Deleting a name that is already gone fails.
    EXPECT_FALSE(files.delete_file(dir.file("file")));
    EXPECT_FALSE(files.delete_file(""));
    EXPECT_FALSE(files.delete_file(dir.file("folder")));
    EXPECT_TRUE(fs::is_directory(dir.file("folder")));
    // A link to a folder is removed as a link; the folder it points to stays.
    EXPECT_TRUE(files.delete_file(dir.file("link")));
    EXPECT_FALSE(fs::is_symlink(dir.file("link")));
    EXPECT_TRUE(fs::is_directory(dir.file("folder")));
}

TEST_F(LinuxFileSystemTest, CopyFileReplacesTheTarget) {
    const std::string content = testing::random_bytes(3 << 20, 3);
    write_file(dir.file("from"), content);
    write_file(dir.file("to"), "an older and different file");
    EXPECT_TRUE(files.copy_file(dir.file("from"), dir.file("to")));
    EXPECT_EQ(read_file(dir.file("to")), content);
    EXPECT_EQ(read_file(dir.file("from")), content);

    EXPECT_TRUE(files.copy_file(dir.file("from"), dir.file("new")));
    EXPECT_EQ(read_file(dir.file("new")), content);
    // from, to and new make exactly three entries: the copy leaves no temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3)
        << "no temporary file stays behind";
}

TEST_F(LinuxFileSystemTest, CopyFileCopiesAnEmptyFile) {
    write_file(dir.file("from"), "");
    write_file(dir.file("to"), "old");
    EXPECT_TRUE(files.copy_file(dir.file("from"), dir.file("to")));
    EXPECT_EQ(read_file(dir.file("to")), "");
}

TEST_F(LinuxFileSystemTest, CopyFileRefusesTheSameFile) {
    write_file(dir.file("file"), "content");
    ASSERT_EQ(::link(dir.file("file").c_str(), dir.file("hard").c_str()), 0);
    fs::create_symlink(dir.file("file"), dir.file("soft"));
    // Same path, hard link and symlink all name one inode; each copy fails and the source keeps
    // its content.
    for (const char* other : {"file", "hard", "soft"}) {
        EXPECT_FALSE(files.copy_file(dir.file("file"), dir.file(other))) << other;
        EXPECT_EQ(read_file(dir.file("file")), "content") << other;
    }
}

TEST_F(LinuxFileSystemTest, CopyFileFailsAndLeavesTheTarget) {
    write_file(dir.file("file"), "content");
    write_file(dir.file("to"), "old");
    fs::create_directory(dir.file("folder"));
    EXPECT_FALSE(files.copy_file(dir.file("missing"), dir.file("to")));
    EXPECT_FALSE(files.copy_file(dir.file("folder"), dir.file("to")));
    EXPECT_FALSE(files.copy_file("", dir.file("to")));
    EXPECT_EQ(read_file(dir.file("to")), "old");
    // A folder target is refused and stays a folder.
    EXPECT_FALSE(files.copy_file(dir.file("file"), dir.file("folder")));
    EXPECT_TRUE(fs::is_directory(dir.file("folder")));
    EXPECT_FALSE(files.copy_file(dir.file("file"), dir.file("missing/to")));
    EXPECT_FALSE(files.copy_file(dir.file("file"), ""));
    // file, to and folder are the only entries: failed copies leave no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3)
        << "no temporary file stays behind";
}

TEST_F(LinuxFileSystemTest, RenameFileMoves) {
    write_file(dir.file("from"), "content");
    fs::create_directory(dir.file("sub"));
    EXPECT_TRUE(files.rename_file(dir.file("from"), dir.file("sub/to")));
    EXPECT_FALSE(fs::exists(dir.file("from")));
    EXPECT_EQ(read_file(dir.file("sub/to")), "content");
}

TEST_F(LinuxFileSystemTest, RenameFileNeverReplaces) {
    const std::string kept = testing::random_bytes(4096, 5);
    write_file(dir.file("from"), "source");
    write_file(dir.file("to"), kept);
    // An existing target is never overwritten; the rename fails and both files keep their content.
    EXPECT_FALSE(files.rename_file(dir.file("from"), dir.file("to")));
    EXPECT_EQ(read_file(dir.file("to")), kept);
    EXPECT_EQ(read_file(dir.file("from")), "source");

    fs::create_directory(dir.file("folder"));
    // A folder is no target either; the source stays where it was.
    EXPECT_FALSE(files.rename_file(dir.file("from"), dir.file("folder")));
    EXPECT_TRUE(fs::is_directory(dir.file("folder")));
    EXPECT_EQ(read_file(dir.file("from")), "source");
}

TEST_F(LinuxFileSystemTest, RenameFileFailsForMissingPaths) {
    write_file(dir.file("from"), "source");
    EXPECT_FALSE(files.rename_file(dir.file("missing"), dir.file("to")));
    EXPECT_FALSE(files.rename_file(dir.file("from"), dir.file("missing/to")));
    EXPECT_FALSE(files.rename_file("", dir.file("to")));
    EXPECT_FALSE(files.rename_file(dir.file("from"), ""));
    EXPECT_EQ(read_file(dir.file("from")), "source");
    // No failed rename leaves a "to" behind.
    EXPECT_FALSE(fs::exists(dir.file("to")));
}

// a and b are relative to the test folder, or empty for the empty path; same is the expected
// answer.
struct SameFileCase {
    const char* name;
    const char* a;
    const char* b;
    bool same;
};

class SameFileTest : public LinuxFileSystemTest,
                     public ::testing::WithParamInterface<SameFileCase> {};

TEST_P(SameFileTest, Answers) {
    write_file(dir.file("file"), "content");
    // twin has the same bytes as file but is a separate inode.
    write_file(dir.file("twin"), "content");
    ASSERT_EQ(::link(dir.file("file").c_str(), dir.file("hard").c_str()), 0);
    fs::create_symlink(dir.file("file"), dir.file("soft"));
    fs::create_directory(dir.file("sub"));
    // Maps "" to an empty path rather than to the test folder.
    const auto path = [&](const char* name) { return *name == '\0' ? "" : dir.file(name); };
    EXPECT_EQ(files.same_file(path(GetParam().a), path(GetParam().b)), GetParam().same);
}

// Identity, not content, decides: another spelling through sub, a hard link and a symlink match,
// equal content does not, and a missing or empty path is never the same file, even as itself.
INSTANTIATE_TEST_SUITE_P(Pairs, SameFileTest,
                         ::testing::Values(SameFileCase{"SamePath", "file", "file", true},
                                           SameFileCase{"OtherSpelling", "file", "sub/../file",
                                                        true},
                                           SameFileCase{"HardLink", "file", "hard", true},
                                           SameFileCase{"SymbolicLink", "soft", "file", true},
                                           SameFileCase{"EqualContent", "file", "twin", false},
                                           SameFileCase{"Missing", "missing", "missing", false},
                                           SameFileCase{"Empty", "", "", false}),
                         [](const auto& test) { return std::string(test.param.name); });

// A folder held open: one look tells what a name is, a link itself and not what it
// leads to, and a removal takes the name in that folder only, never a folder.
TEST_F(LinuxFileSystemTest, AnOpenFolderLooksAtAndRemovesNamesInItOnly) {
    fs::create_directory(dir.file("set"));
    fs::create_directory(dir.file("set/folder"));
    write_file(dir.file("set/piece"), "bytes");
    write_file(dir.file("outside"), "the user's");
    fs::create_symlink(dir.file("outside"), dir.file("set/link"));
    ASSERT_EQ(::mkfifo(dir.file("set/fifo").c_str(), 0600), 0);
    // The folder is held open for all the looks and removals below.
    const auto folder = files.open_folder(dir.file("set/"));
    ASSERT_NE(folder, nullptr);

    struct stat piece {};
    ASSERT_EQ(::stat(dir.file("set/piece").c_str(), &piece), 0);
    // look gives the entry's kind and its identity as device and inode, the same numbers stat
    // reports for that name.
    const FolderEntry seen = folder->look("piece");
    EXPECT_EQ(seen.kind, EntryKind::regular);
    EXPECT_EQ(seen.identity, (FileIdentity{static_cast<std::uint64_t>(piece.st_dev),
                                           static_cast<std::uint64_t>(piece.st_ino)}));
    // The link is reported as a link, not as the regular file it points to.
    EXPECT_EQ(folder->look("link").kind, EntryKind::link);
    EXPECT_EQ(folder->look("folder").kind, EntryKind::folder);
    EXPECT_EQ(folder->look("fifo").kind, EntryKind::special);
    // Only a single name inside the folder counts: empty, ".", "..", names with a slash and names
    // leading out all give none and cannot be removed.
    for (const char* name : {"missing", "", ".", "..", "folder/../piece", "../outside"}) {
        EXPECT_EQ(folder->look(name).kind, EntryKind::none) << name;
        EXPECT_FALSE(folder->remove(name)) << name;
    }
    EXPECT_TRUE(fs::exists(dir.file("set/piece")));

    EXPECT_TRUE(folder->remove("piece"));
    EXPECT_FALSE(fs::exists(dir.file("set/piece")));
    // Removing the link leaves the outside file it points to unchanged.
    EXPECT_TRUE(folder->remove("link"));
    EXPECT_FALSE(fs::is_symlink(dir.file("set/link")));
    EXPECT_EQ(read_file(dir.file("outside")), "the user's");
    // A folder is never removed, even by a name that is found.
    EXPECT_FALSE(folder->remove("folder"));
    EXPECT_TRUE(fs::is_directory(dir.file("set/folder")));
    // Opening a folder that does not exist gives nullptr.
    EXPECT_EQ(files.open_folder(dir.file("missing/")), nullptr);
}

}  // namespace
}  // namespace sundrel
