/*
 * Tests SourceBackup, which copies a source file to its ".bak" path before a split and can put
 * that copy back or delete it later. make_backup writes the copy and switches restore on.
 * restore_backup copies the file back only when the source is gone, and each restore attempt
 * switches restore off. delete_backup removes only a copy the backup itself wrote. The fixture
 * records every restore on/off change, so the tests can check the order of those changes as well
 * as the final state. Message boxes go through the fixture's prompter and are checked there.
 */
#include "engine/commands/source_backup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/manifest/naming.h"
#include "tests/engine/engine_fixture.h"

namespace sundrel::testing {
namespace {

namespace fs = std::filesystem;

class BackupTest : public EngineTest {
  protected:
    // Each restore on/off change reported through on_restore_enabled is appended to states, so a
    // test can see that restore was switched on and then off exactly once, not just where it
    // ended.
    BackupTest() {
        backup.on_restore_enabled = [this](bool enabled) { states.push_back(enabled); };
    }
    // States in the order the backup reported them; a repeated value here would mean a redundant
    // notification.
    std::vector<bool> states;
};

// Only the last extension is replaced, and a name with none gains one: "a.b.c" becomes "a.b.bak",
// "README" becomes "README.bak".
TEST_F(BackupTest, BackupPathReplacesTheExtension) {
    EXPECT_EQ(backup_path_of("/d/report.doc"), "/d/report.bak");
    EXPECT_EQ(backup_path_of("/d/README"), "/d/README.bak");
    EXPECT_EQ(backup_path_of("/d/a.b.c"), "/d/a.b.bak");
}

TEST_F(BackupTest, MakeThenRestoreAfterTheSourceWasRemoved) {
    const std::string source = dir.file("report.doc");
    write_file(source, "content");
    // The stale file already at report.bak shows that make_backup overwrites whatever sits at the
    // backup path.
    write_file(dir.file("report.bak"), "an older file of that name");
    backup.make_backup(source);
    EXPECT_EQ(read_file(dir.file("report.bak")), "content");
    EXPECT_TRUE(backup.restore_enabled());

    fs::remove(source);
    // Restoring with the source gone puts the copy back at report.doc and leaves nothing at
    // report.bak.
    backup.restore_backup();
    EXPECT_EQ(read_file(source), "content");
    EXPECT_FALSE(fs::exists(dir.file("report.bak")));
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
    EXPECT_TRUE(prompter.boxes().empty());
}

TEST_F(BackupTest, RestoreNeverReplacesAnExistingFile) {
    const std::string source = dir.file("report.doc");
    write_file(source, "content");
    backup.make_backup(source);
    write_file(source, "newer");
    backup.restore_backup();
    EXPECT_EQ(read_file(source), "newer");
    EXPECT_EQ(read_file(dir.file("report.bak")), "content");
    // With the source back in place, the restore changes no file and shows no box, yet still
    // switches itself off; the copy waits for delete_backup.
    EXPECT_FALSE(backup.restore_enabled());
    EXPECT_TRUE(prompter.boxes().empty());
    // The copy goes at the confirmed exit.
    backup.delete_backup();
    EXPECT_FALSE(fs::exists(dir.file("report.bak")));
}

TEST_F(BackupTest, RestoreOfAVanishedCopyTellsItsPath) {
    const std::string source = dir.file("report.doc");
    write_file(source, "content");
    backup.make_backup(source);
    fs::remove(dir.file("report.bak"));
    backup.restore_backup();
    ASSERT_EQ(prompter.boxes().size(), 1u);
    // The vanished copy is reported in a single error box whose text quotes the backup path.
    EXPECT_EQ(prompter.boxes()[0].text, "\"" + dir.file("report.bak") + "\"不存在！");
    EXPECT_EQ(prompter.boxes()[0].caption, "提示：");
    EXPECT_EQ(prompter.boxes()[0].icon, MessageIcon::error);
}

TEST_F(BackupTest, ANewBackupDeletesThePreviousCopy) {
    fs::create_directory(dir.file("other"));
    write_file(dir.file("report.doc"), "one");
    write_file(dir.file("other/a.txt"), "two");
    backup.make_backup(dir.file("report.doc"));
    backup.make_backup(dir.file("other/a.txt"));
    // Backing up a second source in another folder removes the first source's copy, so at most one
    // copy is kept.
    EXPECT_FALSE(fs::exists(dir.file("report.bak")));
    EXPECT_EQ(read_file(dir.file("other/a.bak")), "two");
}

// A ".bak" source is its own backup path: it is neither copied onto itself nor
// deleted later.
TEST_F(BackupTest, BakSourceIsNeverDeleted) {
    const std::string source = dir.file("old.bak");
    write_file(source, "precious");
    backup.make_backup(source);
    backup.delete_backup();
    EXPECT_EQ(read_file(source), "precious");
}

// A copy that failed is no copy of ours: the user's own file of that name stays.
TEST_F(BackupTest, AFailedCopyNeverDeletesAFileItDidntWrite) {
    write_file(dir.file("report.bak"), "the user's own");
    backup.make_backup(dir.file("report.doc"));  // no such source: the copy fails
    // A failed copy still leaves restore switched on; what matters below is that delete_backup
    // spares the file it never wrote.
    EXPECT_TRUE(backup.restore_enabled());
    backup.delete_backup();
    EXPECT_EQ(read_file(dir.file("report.bak")), "the user's own");
}

TEST_F(BackupTest, BakSourceAfterAnEarlierBackupDisablesTheRestore) {
    write_file(dir.file("report.doc"), "one");
    write_file(dir.file("old.bak"), "two");
    backup.make_backup(dir.file("report.doc"));
    backup.make_backup(dir.file("old.bak"));
    // The second make_backup, of a ".bak" file, reports false after the first reported true.
    EXPECT_FALSE(backup.restore_enabled());
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
}

// The previous copy is the file being split now: it must survive the new backup.
TEST_F(BackupTest, PreviousCopyThatIsTheNewSourceSurvives) {
    write_file(dir.file("report.doc"), "original");
    backup.make_backup(dir.file("report.doc"));
    // report.bak is both the previous copy and the new source, so neither make_backup nor the
    // later delete_backup may remove it.
    backup.make_backup(dir.file("report.bak"));
    EXPECT_EQ(read_file(dir.file("report.bak")), "original");
    backup.delete_backup();
    EXPECT_EQ(read_file(dir.file("report.bak")), "original");
}

}  // namespace
}  // namespace sundrel::testing
