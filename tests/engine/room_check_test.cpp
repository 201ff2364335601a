// The room check: a command that would not fit refuses before it writes anything,
// the split's backup included; writes on one filesystem add up.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "engine/base/messages.h"
#include "engine/base/room_check.h"
#include "tests/engine/engine_fixture.h"

namespace sundrel::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t mib = std::int64_t{1} << 20;

std::string no_room(const std::string& folder, std::int64_t needs, std::int64_t has) {
    return messages::no_room_head + folder + messages::no_room_needs + std::to_string(needs) +
           messages::no_room_has + std::to_string(has) + messages::no_room_tail;
}

class RoomCheckTest : public EngineTest {
  protected:
    std::string source() { return dir.file("disk.img"); }
    // Every file and folder below the temporary folder.
    std::vector<std::string> names() {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
            found.push_back(fs::relative(entry.path(), dir.path()).string());
        }
        std::sort(found.begin(), found.end());
        return found;
    }
};

TEST_F(RoomCheckTest, ASplitThatWouldNotFitWritesNothing) {
    struct Case {
        const char* name;
        bool backup;
        int recovery;
        bool into_subfolder;
        std::int64_t free;
        std::string refusal;  // empty: the split runs
    };
    // 2 MiB in 4 pieces of 512 KiB; a recovery piece is as large as a piece.
    const std::string source_folder = dir.path();  // with its closing "/"
    const Case cases[] = {
        {"pieces fit exactly", false, 0, false, 2 * mib, ""},
        {"a byte short", false, 0, false, 2 * mib - 1, no_room(source_folder, 2, 1)},
        {"backup and pieces", true, 0, false, 4 * mib, ""},
        {"no room for the backup", true, 0, false, 4 * mib - 1, no_room(source_folder, 4, 3)},
        {"recovery pieces count", false, 2, false, 3 * mib - 1, no_room(source_folder, 3, 2)},
        // The backup beside the source and the pieces in a folder of the same disk.
        {"two folders, one disk", true, 0, true, 3 * mib, no_room(source_folder, 4, 3)},
    };
    const std::string content = random_bytes(static_cast<std::size_t>(2 * mib));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            fs::remove_all(entry.path());
        }
        write_file(source(), content);
        options.options().backup_before_split = c.backup;
        options.options().recovery_pieces = c.recovery;
        FaultyFileSystem limited;
        limited.limit_free_space("", c.free);
        ScriptedPrompter boxes;
        boxes.answer_always(false);  // the folder isn't opened
        SourceBackup own_backup(limited, boxes);
        SplitRequest request = by_count(source(), "4");
        if (c.into_subfolder) {
            fs::create_directory(dir.file("out"));
            request.save_directory = dir.file("out") + "/";
        }
        const auto before = names();
        const CommandOutcome outcome =
            split_file(request, {boxes, limited, desktop, options, own_backup});
        if (c.refusal.empty()) {
            EXPECT_EQ(outcome, CommandOutcome::completed);
            EXPECT_TRUE(fs::exists(dir.file("disk.qorvani")));
            EXPECT_EQ(boxes.texts(), std::vector<std::string>{messages::split_done});
        } else {
            EXPECT_EQ(outcome, CommandOutcome::stopped);
            EXPECT_EQ(boxes.texts(), std::vector<std::string>{c.refusal});
            EXPECT_EQ(names(), before);  // no backup, no piece, no manifest
        }
    }
}

TEST_F(RoomCheckTest, AMergeThatWouldNotFitChangesNothing) {
    const std::string content = random_bytes(static_cast<std::size_t>(3 * mib / 2));
    const std::string manifest = split_into("disk.img", content, "3");
    const auto before = names();
    files.limit_free_space(dir.path(), mib);
    EXPECT_EQ(merge(manifest), CommandOutcome::stopped);
    EXPECT_EQ(prompter.texts(), std::vector<std::string>{no_room(dir.path(), 2, 1)});
    EXPECT_EQ(names(), before);

    files.limit_free_space("", 3 * mib / 2);
    ScriptedPrompter boxes;
    prompter = boxes;
    EXPECT_EQ(merge(manifest), CommandOutcome::completed);
    EXPECT_TRUE(read_file(source()) == content);
}

TEST(RoomShortage, WritesAddUpPerFilesystemAndUnknownFoldersPass) {
    TempDir dir;
    FaultyFileSystem files;
    files.limit_free_space("", 10 * mib);
    const std::string here = dir.path();
    const PlannedWrite fits[] = {{here, 6 * mib}, {here + "x/..", 0}, {here, 4 * mib}};
    EXPECT_EQ(room_shortage(files, fits), "");
    const PlannedWrite too_much[] = {{here, 6 * mib}, {here, 4 * mib + 1}};
    EXPECT_EQ(room_shortage(files, too_much), no_room(here, 11, 10));
    // A folder not there yet is left to the write itself.
    const PlannedWrite nowhere[] = {{dir.file("missing"), 100 * mib}};
    EXPECT_EQ(room_shortage(files, nowhere), "");
}

}  // namespace
}  // namespace sundrel::testing
