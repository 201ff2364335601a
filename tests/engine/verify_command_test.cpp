// Verify and repair as engine commands: what each state of a set reports, what a repair
// rewrites, and that a cancel leaves the folder as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/messages.h"
#include "engine/base/sha256.h"
#include "engine/commands/repair_command.h"
#include "engine/commands/verify_command.h"
#include "engine/manifest/manifest_value.h"
#include "engine/manifest/naming.h"
#include "engine/manifest/piece_manifest.h"
#include "engine/manifest/recovery_keys.h"
#include "engine/recovery/recovery_writer.h"
#include "foundation/gbk_text.h"
#include "foundation/profile_file.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/cancel_at.h"

namespace sundrel::testing {
namespace {

namespace fs = std::filesystem;

// Password for the locked cases; its non-ASCII part means split and verify both have to handle a
// multi-byte password.
constexpr const char* password = "correct horse 电池";

// Fixture that builds a three-piece set in its temporary folder from the same data.bin name.
// Because of that, the manifest, piece and recovery-piece paths it returns are the names the split
// writes. Pieces and recovery pieces are numbered from 1 in every case here.
class VerifyCommandTest : public EngineTest {
  public:
    std::string source() const { return dir.file("data.bin"); }
    std::string manifest() const { return dir.file("data.qorvani"); }
    std::string piece(int n) const { return piece_path_of(dir.path(), source(), n); }
    std::string recovery_piece(int i) const {
        return recovery_piece_path_of(dir.path(), source(), i);
    }

    // Three pieces of `bytes`, with `recovery` recovery pieces and, when `locked`, the
    // password; the source is removed.
    void split_set(const std::string& bytes, int recovery, bool locked) {
        write_file(source(), bytes);
        // The recovery count applies to this split only and is set back to 0 at the end, so a
        // later verify or repair in the same test does not see it.
        options.options().recovery_pieces = recovery;
        ScriptedPrompter answers;
        answers.answer_always(true);
        // The prompter answers yes to every question and holds the password for when the split
        // asks. When `locked` is false, the queued password is never used.
        answers.give_passwords({password});
        SourceBackup unused(files, answers);
        SplitRequest request = by_count(source(), "3");
        request.with_password = locked;
        // This ASSERT ends only this helper, not the calling test. The prompter's last text is
        // printed on failure, to show what the split stopped on.
        ASSERT_EQ(split_file(request, {answers, files, desktop, options, unused}),
                  CommandOutcome::completed)
            << answers.last_text();
        // The source is removed so that verify and repair have only the pieces and manifest to
        // work from, and snapshots list only those.
        fs::remove(source());
        options.options().recovery_pieces = 0;
    }

    // Overwrites one key of the manifest's section in place. The section and key go through gbk()
    // and the value through encode_manifest_value. The cases use it to point a piece entry at
    // another file or to replace a stored check value.
    void set(std::string_view key, const std::string& value) {
        ASSERT_TRUE(profile_write(manifest(), gbk(manifest_section), gbk(key),
                                  encode_manifest_value(value)));
    }

    // XORs 0x40 into the middle byte, so the file keeps its size but not its content. For example,
    // in a 30000-byte piece the byte at offset 15000 changes.
    static void flip(const std::string& path) {
        std::string bytes = read_file(path);
        bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x40);
        write_file(path, bytes);
    }

    // Every file of the folder with the hash of its bytes.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> now;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            const std::string bytes = read_file(entry.path().string());
            now[entry.path().filename().string()] = sha256_hex(
                std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        }
        return now;
    }

    const std::string content = random_bytes(90000, 77);
};

// Table of set states; each case starts from an empty folder, makes a fresh split, applies
// `change`, then verifies.
TEST_F(VerifyCommandTest, EachStateOfASetGivesItsReport) {
    using Ending = SetReport::Ending;
    struct Case {
        const char* name;
        int recovery;
        bool locked;
        std::function<void(VerifyCommandTest&)> change;
        std::optional<std::string> password;  // given to verify; none: not asked
        Ending ending;
        std::vector<PieceState> pieces;
        std::vector<PieceState> recovery_states;
        std::optional<bool> whole_intact;
        // Count of pieces the manifest names that are not files of this set.
        std::size_t foreign;
        std::string refusal;
    };
    // `ok` and `fine` are the same state; the two names only tell main-piece columns from recovery
    // columns in the table.
    const auto none = [](VerifyCommandTest&) {};
    const auto ok = PieceState::intact;
    const auto fine = PieceState::intact;
    const Case cases[] = {
        {"intact", 0, false, none, std::nullopt, Ending::intact, {ok, ok, ok}, {}, true, 0, ""},
        {"a piece missing",
         0,
         false,
         [](VerifyCommandTest& t) { fs::remove(t.piece(2)); },
         std::nullopt,
         Ending::broken,
         {ok, PieceState::missing, ok},
         {},
         std::nullopt,
         0,
         ""},
        {"a piece damaged",
         0,
         false,
         [](VerifyCommandTest& t) { flip(t.piece(1)); },
         std::nullopt,
         Ending::broken,
         {PieceState::damaged, ok, ok},
         {},
         std::nullopt,
         0,
         ""},
        {"a piece of the wrong size",
         0,
         false,
         [](VerifyCommandTest& t) { fs::resize_file(t.piece(3), 10); },
         std::nullopt,
         Ending::broken,
         {ok, ok, PieceState::wrong_size},
         {},
         std::nullopt,
         0,
         ""},
        {"a piece not of this set",
         0,
         false,
         [](VerifyCommandTest& t) {
             // The copy has the same bytes as piece 2, so every piece reads intact and the whole
             // file too. Still, the set ends broken with one foreign file, because the manifest
             // now names a file the split did not write.
             fs::copy_file(t.piece(2), t.dir.file("other.bin"));
             t.set(piece_key(2), t.dir.file("other.bin"));
         },
         std::nullopt,
         Ending::broken,
         {ok, ok, ok},
         {},
         true,
         1,
         ""},
        {"intact with recovery pieces",
         2,
         false,
         none,
         std::nullopt,
         Ending::intact,
         {ok, ok, ok},
         {fine, fine},
         true,
         0,
         ""},
        {"repairable",
         2,
         false,
         [](VerifyCommandTest& t) {
             // With one main piece lost and one of two recovery pieces damaged, one sound recovery
             // piece is left for the one loss, and the case expects a repairable report.
             fs::remove(t.piece(1));
             flip(t.recovery_piece(2));
         },
         std::nullopt,
         Ending::repairable,
         {PieceState::missing, ok, ok},
         {fine, PieceState::damaged},
         std::nullopt,
         0,
         ""},
        {"not repairable",
         1,
         false,
         [](VerifyCommandTest& t) {
             // With two main pieces unusable and only one recovery piece, the case expects the set
             // reported broken.
             fs::remove(t.piece(1));
             flip(t.piece(3));
         },
         std::nullopt,
         Ending::broken,
         {PieceState::missing, ok, PieceState::damaged},
         {fine},
         std::nullopt,
         0,
         ""},
        {"password right",
         0,
         true,
         none,
         std::string(password),
         Ending::intact,
         {ok, ok, ok},
         {},
         true,
         0,
         ""},
        {"password wrong",
         0,
         true,
         none,
         std::string("not it"),
         Ending::refused,
         {},
         {},
         std::nullopt,
         0,
         messages::password_wrong},
        {"password absent",
         0,
         true,
         none,
         std::nullopt,
         Ending::intact,
         {ok, ok, ok},
         {},
         std::nullopt,
         0,
         ""},
    };
    // Split writes the same names each time, so the folder is emptied first; it holds only files
    // here, which fs::remove can delete one by one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            fs::remove(entry.path());
        }
        split_set(content, c.recovery, c.locked);
        c.change(*this);
        // The snapshot is taken after the damage, so the check below compares verify's effect
        // alone.
        const auto before = snapshot();
        // A new prompter keeps passwords and message boxes from the previous case out of this one.
        prompter = ScriptedPrompter();
        if (c.password) {
            // Three copies are queued, so the case holds for up to three password questions.
            prompter.give_passwords({*c.password, *c.password, *c.password});
        }
        // The third argument is true only when a password is queued. Unlocked sets still report
        // whole_intact without it, as the "intact" case shows. Locked sets without it report
        // whole_needs_password instead.
        const SetReport report = verify_manifest(manifest(), context(), c.password.has_value());
        EXPECT_EQ(report.ending, c.ending);
        EXPECT_EQ(report.refusal, c.refusal);
        std::vector<PieceState> pieces;
        for (const SetReport::Piece& p : report.pieces) {
            pieces.push_back(p.state);
        }
        EXPECT_EQ(pieces, c.pieces);
        std::vector<PieceState> recovery;
        for (const SetReport::RecoveryPiece& p : report.recovery) {
            recovery.push_back(p.state);
        }
        EXPECT_EQ(recovery, c.recovery_states);
        // A refused check stops before listing recovery pieces, so has_recovery is expected false
        // then even when recovery pieces exist.
        EXPECT_EQ(report.has_recovery, c.recovery > 0 && c.ending != Ending::refused);
        EXPECT_EQ(report.whole_intact, c.whole_intact);
        EXPECT_EQ(report.foreign, c.foreign);
        EXPECT_EQ(report.whole_needs_password, c.locked && !c.password);
        if (c.ending == Ending::repairable) {
            EXPECT_EQ(report.spare_losses, 0);
        }
        // A check writes nothing and asks nothing but the password.
        EXPECT_EQ(snapshot(), before);
        EXPECT_TRUE(prompter.boxes().empty());
    }
}

// A password split whose pieces are intact but whose whole file deciphers to another:
// only the password shows it.
TEST_F(VerifyCommandTest, APasswordShowsAWholeFileThatDiffers) {
    // The stored whole-file value is replaced with 64 'a' characters, which leaves every piece
    // matching while the deciphered whole no longer does.
    split_set(content, 0, true);
    set("完整文件校验", std::string(64, 'a'));
    prompter.give_passwords({password});
    const SetReport checked = verify_manifest(manifest(), context(), true);
    EXPECT_EQ(checked.ending, SetReport::Ending::broken);
    EXPECT_EQ(checked.whole_intact, false);
    // Without the password the whole file is not compared, so the same set reads intact and says
    // the password is needed.
    const SetReport unchecked = verify_manifest(manifest(), context(), false);
    EXPECT_EQ(unchecked.ending, SetReport::Ending::intact);
    EXPECT_TRUE(unchecked.whole_needs_password);
}

TEST_F(VerifyCommandTest, RepairRewritesWhatIsLostAndReportsIt) {
    split_set(content, 2, false);
    // The snapshot of the undamaged set is what a full repair must give back byte for byte.
    const auto whole = snapshot();
    fs::remove(piece(2));
    flip(recovery_piece(1));
    const RepairReport report = repair_manifest(manifest(), context());
    EXPECT_EQ(report.ending, RepairReport::Ending::intact) << report.refusal;
    ASSERT_EQ(report.repaired.size(), 2u);
    // In this case the rewritten main piece is listed before the rewritten recovery piece.
    EXPECT_EQ(report.repaired[0].path, piece(2));
    EXPECT_EQ(report.repaired[1].path, recovery_piece(1));
    EXPECT_EQ(report.pieces, 3u);
    EXPECT_EQ(report.recovery_pieces, 2u);
    EXPECT_EQ(snapshot(), whole);
    EXPECT_EQ(verify_manifest(manifest(), context(), false).ending, SetReport::Ending::intact);

    // Beyond repair: refused, nothing changed.
    fs::remove(piece(1));
    fs::remove(piece(2));
    fs::remove(piece(3));
    const auto lost = snapshot();
    const RepairReport refused = repair_manifest(manifest(), context());
    EXPECT_EQ(refused.ending, RepairReport::Ending::failed);
    EXPECT_EQ(refused.refusal,
              messages::unrepairable_head + piece(1) + messages::unrepairable_tail);
    EXPECT_EQ(snapshot(), lost);
}

TEST_F(VerifyCommandTest, ACancelledCheckOrRepairLeavesTheFolderAsItWas) {
    struct Case {
        const char* name;
        bool repair;
        std::function<bool(const ProgressReport&)> when;
        std::size_t size;  // large enough for the rebuild to take more than one stripe
    };
    // 3 << 20 is 3 MiB and 30 << 20 is 30 MiB. The larger set makes sure the recovering step
    // reports some `done` before it ends.
    const Case cases[] = {
        {"verify at the second piece", false,
         [](const ProgressReport& p) { return p.step == ProgressStep::checking && p.piece == 2; },
         3 << 20},
        {"repair while checking", true,
         [](const ProgressReport& p) { return p.step == ProgressStep::checking && p.piece == 2; },
         3 << 20},
        {"repair while rebuilding", true,
         [](const ProgressReport& p) { return p.step == ProgressStep::recovering && p.done > 0; },
         30 << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            fs::remove(entry.path());
        }
        split_set(random_bytes(c.size, 5), 1, false);
        // One lost piece against one recovery piece gives repair something to rebuild.
        fs::remove(piece(1));
        const auto before = snapshot();
        CancelToken token;
        // The observer receives the progress reports and the token is the cancel flag.
        // token.cancelled() afterwards shows the chosen moment was reached.
        CancelAt observer(token, c.when);
        EngineContext cancellable = context();
        cancellable.progress = &observer;
        cancellable.cancel = &token;
        if (c.repair) {
            EXPECT_EQ(repair_manifest(manifest(), cancellable).ending,
                      RepairReport::Ending::cancelled);
        } else {
            EXPECT_EQ(verify_manifest(manifest(), cancellable, false).ending,
                      SetReport::Ending::cancelled);
        }
        EXPECT_TRUE(token.cancelled());
        // A cancel at any of the three moments must leave no partial piece and no changed file.
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(VerifyCommandTest, RefusalsSayWhy) {
    // A manifest file whose content is not a manifest; verify and repair must both refuse it with
    // the same message.
    write_file(manifest(), "not a manifest");
    EXPECT_EQ(verify_manifest(manifest(), context(), false).refusal, messages::manifest_wrong);
    EXPECT_EQ(repair_manifest(manifest(), context()).refusal, messages::manifest_wrong);
}

}  // namespace
}  // namespace sundrel::testing
