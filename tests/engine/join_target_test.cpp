// The end a merge and a foreign join share, taken through both: one set of pieces,
// joined once through its manifest and once as a set without one, meets the same
// question, refusal and file at its target.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/messages.h"
#include "engine/commands/foreign_join.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/file_bits.h"

namespace sundrel::testing {
namespace {

namespace fs = std::filesystem;

// The two routes to the same target: `merge` starts from the set's manifest, and `foreign` starts
// from the first piece of a set with no manifest.
enum class Join { merge, foreign };

// Each case rebuilds the same three-piece set in `dir`, then runs one join against a
// `FaultyFileSystem` and a `ScriptedPrompter` that the case sets up.
class JoinTargetTest : public EngineTest {
  public:
    std::string target() const { return dir.file("f.bin"); }
    // The pieces must carry the names `split_into` gives them, since `make_set` changes their
    // permissions by these names.
    std::string piece(int n) const { return dir.file("f_" + std::to_string(n) + ".bin"); }

    // f.bin's pieces, private, and for a foreign join no manifest beside them.
    void make_set(Join join) {
        // Clears the folder because every case reuses one `dir`; a target or earlier file left
        // from the last case would change both the outcome and the `folder_contents` snapshot.
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            fs::remove_all(entry.path());
        }
        manifest_ = split_into("f.bin", content, "3");
        // Pieces are owner read/write only, which is why a new target is expected to come out
        // 0600.
        for (int n = 1; n <= 3; ++n) {
            fs::permissions(piece(n), fs::perms::owner_read | fs::perms::owner_write);
        }
        if (join == Join::foreign) {
            // `manifest_` still holds the removed path, but only the merge route reads it.
            fs::remove(manifest_);
        }
    }

    CommandOutcome run(Join join, FaultyFileSystem& faulty, ScriptedPrompter& boxes) {
        // The caller's faulty file system and prompter are joined with the fixture's desktop,
        // options and backup.
        const EngineContext with{boxes, faulty, desktop, options, backup};
        return join == Join::merge ? merge_from_manifest(manifest_, with)
                                   : join_foreign_set({piece(1), {}, PieceDisposal::keep}, with);
    }

    // 6000 bytes: the free-space test leaves 5999, one byte short of the whole file.
    const std::string content = random_bytes(6000, 21);
    std::string manifest_;
};

TEST_F(JoinTargetTest, BothJoinsEndAlike) {
    const std::string earlier = "an earlier file";
    struct Case {
        const char* name;
        // Runs after `make_set`, which would otherwise wipe what it writes, and before the
        // `before` snapshot.
        std::function<void(JoinTargetTest&, FaultyFileSystem&)> arrange;
        // One answer per expected question; empty where no question should be asked.
        std::vector<bool> answers;
        CommandOutcome outcome;
        // A function, because the overwrite question embeds the target's path, which comes from
        // the fixture.
        std::function<std::string(JoinTargetTest&)> last_box;
        std::string target_after;  // "joined": the pieces' bytes; "": no file
        // Checked only for completed cases; the 0 in stopped cases is never read.
        mode_t permissions;        // the target's, once joined: an earlier file's are kept
    };
    const auto box = [](std::string text) { return [text](JoinTargetTest&) { return text; }; };
    const auto question = [](JoinTargetTest& t) {
        return messages::target_named_head + t.target() + messages::target_named_tail;
    };
    // Writes an earlier file at 0640 (owner read/write, group read); the Yes case expects these
    // permissions to survive the replacement.
    const auto there = [earlier](JoinTargetTest& t, FaultyFileSystem&) {
        write_file(t.target(), earlier);
        fs::permissions(t.target(),
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    };
    // clang-format off
    const Case cases[] = {
        {"a new target is as private as its pieces",
         [](JoinTargetTest&, FaultyFileSystem&) {}, {},
         CommandOutcome::completed, box(messages::merge_done), "joined", 0600},
        {"a file of the target's name, replaced after Yes", there, {true},
         CommandOutcome::completed, box(messages::merge_done), "joined", 0640},
        {"a file of the target's name, kept after No", there, {false},
         CommandOutcome::stopped, question, earlier, 0},
        {"a file of the target's name that can't be replaced",
         [there](JoinTargetTest& t, FaultyFileSystem& f) {
             there(t, f);
             // After the earlier file is written, replacing `f.bin` is made to fail. Yes is
             // answered, yet the join stops with `target_busy` and the earlier file stays.
             f.fail_replaceable_for("f.bin");
         }, {true},
         CommandOutcome::stopped, box(messages::target_busy), earlier, 0},
        {"the folder refuses the staged file",
         [](JoinTargetTest&, FaultyFileSystem& f) { f.fail_stage_for("f.bin"); }, {},
         CommandOutcome::stopped, box(messages::target_write_failed), "", 0},
        {"the staged file can't take the name",
         [](JoinTargetTest&, FaultyFileSystem& f) { f.fail_publish_for("f.bin"); }, {},
         CommandOutcome::stopped, box(messages::target_write_failed), "", 0},
    };
    // clang-format on
    for (const Join join : {Join::merge, Join::foreign}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(join == Join::merge ? "merge: " : "foreign join: ") + c.name);
            // Rebuilt before `arrange`, because `make_set` empties the folder.
            make_set(join);
            // A fresh fault set per case, so that one case's failure doesn't carry into the next.
            FaultyFileSystem faulty;
            c.arrange(*this, faulty);
            // Taken after `arrange`, so the earlier file is part of what a stopped join must leave
            // unchanged.
            const auto before = folder_contents(dir.path());
            ScriptedPrompter boxes;
            for (const bool yes : c.answers) {
                boxes.answer({yes});
            }
            EXPECT_EQ(run(join, faulty, boxes), c.outcome);
            EXPECT_EQ(boxes.last_text(), c.last_box(*this));
            if (c.target_after.empty()) {
                EXPECT_FALSE(fs::exists(target()));
            } else {
                // Any other non-empty value expects the earlier file's text to be still in place.
                EXPECT_EQ(read_file(target()), c.target_after == "joined" ? content : earlier);
            }
            if (c.outcome == CommandOutcome::stopped) {
                // Nothing staged is left behind, nothing of the set is gone.
                EXPECT_EQ(folder_contents(dir.path()), before);
            } else {
                // A completed join must give a new target 0600, from the pieces, and a replaced
                // one the earlier file's 0640.
                EXPECT_EQ(permissions_of(target()), c.permissions);
            }
        }
    }
}

// The staged file needs the whole size where the target goes: short of it, neither
// join writes a byte.
TEST_F(JoinTargetTest, NoRoomBesideTheTargetWritesNothing) {
    for (const Join join : {Join::merge, Join::foreign}) {
        SCOPED_TRACE(join == Join::merge ? "merge" : "foreign join");
        make_set(join);
        const auto before = folder_contents(dir.path());
        FaultyFileSystem small;
        // 5999 bytes free, one short of the 6000 the staged file needs.
        small.limit_free_space("", 5999);
        ScriptedPrompter boxes;
        EXPECT_EQ(run(join, small, boxes), CommandOutcome::stopped);
        // Exactly one box, the no-room message, which begins with the folder where the target
        // goes.
        EXPECT_EQ(boxes.texts().size(), 1u);
        EXPECT_TRUE(boxes.last_text().starts_with(messages::no_room_head + dir.path()))
            << boxes.last_text();
        EXPECT_EQ(folder_contents(dir.path()), before);
        // No stage call is recorded, so the space check runs before anything is staged.
        EXPECT_TRUE(small.calls_of("stage").empty());
    }
}

}  // namespace
}  // namespace sundrel::testing
