/*
 * Split-then-merge round trips and a merge's answers to broken manifests, missing or unreadable
 * pieces, existing targets and failing writes. Most tests split a file with `split_into` and merge
 * it with `merge`, going through the fixture's own prompter, file system and desktop. Others build
 * a `FaultyFileSystem` and call `merge_from_manifest` directly, so that a chosen step fails.
 * `hand_manifest` writes manifests whose count, target or piece keys need not agree. Tests that
 * merge more than once reset `prompter` between runs, so that `texts()` holds only the boxes of
 * the last run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/messages.h"
#include "engine/manifest/manifest_value.h"
#include "engine/manifest/piece_manifest.h"
#include "foundation/gbk_text.h"
#include "foundation/profile_file.h"
#include "tests/engine/engine_fixture.h"

namespace sundrel::testing {
namespace {

namespace fs = std::filesystem;

// Adds hand-made manifests and a sorted listing of the folder, which later tests compare against
// to see what a merge kept or removed.
class MergeTest : public EngineTest {
  public:
    // A manifest written by hand.
    std::string hand_manifest(std::int32_t count, const std::string& target,
                              const std::vector<std::string>& pieces, bool enciphered = false) {
        // The path is always `hand.qorvani`, so a second call in the same test writes over the
        // first manifest.
        const std::string path = dir.file("hand.qorvani");
        // The count is passed apart from `pieces`, so a test can record more or fewer pieces than
        // it adds keys for.
        auto writer = ManifestWriter::start(files, path, 0644, count, target, enciphered);
        for (std::size_t n = 0; n < pieces.size(); ++n) {
            // Keys run 1..n in the vector's order, whatever the files are named; the key-order
            // test depends on this.
            writer->add_piece(static_cast<std::int64_t>(n + 1), pieces[n]);
        }
        writer->finish();
        return path;
    }

    // Names only, sorted, so comparisons hold whatever order the directory iterator yields.
    std::vector<std::string> leftovers() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(MergeTest, SplitThenMergeGivesTheFileBackByteForByte) {
    struct Case {
        std::string name;
        std::size_t length;
        std::string count;
        bool encipher;
    };
    // The short cases still exercise one-byte pieces and a single enciphered piece; the names
    // cover a GBK trail byte, blanks at the ends and a name with no extension.
    const Case cases[] = {
        {"plain.bin", 100000, "7", false},
        {"one byte pieces.bin", 9, "9", false},
        {"ciphered.bin", 100000, "7", true},
        {"ciphered single.bin", 10, "1", true},
        {"文件.bin", 5000, "3", false},  // 件's trail byte scrambles to zero
        {"name ending in a blank ", 5000, "3", true},
        {" both ends ", 5000, "2", false},
        {"no extension", 3001, "3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeded by the length, so cases of equal length share content; each case still removes
        // its target before the next.
        const std::string content = random_bytes(c.length, static_cast<std::uint32_t>(c.length));
        const std::string manifest = split_into(c.name, content, c.count, c.encipher);
        ScriptedPrompter boxes;
        // A fresh prompter per case, so `texts()` holds only the boxes of this merge.
        prompter = boxes;
        EXPECT_EQ(merge(manifest), CommandOutcome::completed);
        EXPECT_EQ(prompter.texts(), std::vector<std::string>{messages::merge_done});
        EXPECT_EQ(read_file(dir.file(c.name)), content);
        // After a successful merge of a split-named set, only the rebuilt file is left: every
        // piece and the manifest are gone.
        EXPECT_EQ(leftovers(), std::vector<std::string>{c.name});
        // Removing the rebuilt file leaves the folder empty, so the next case's split starts from
        // nothing.
        fs::remove(dir.file(c.name));
    }
}

TEST_F(MergeTest, PiecesAreJoinedInTheOrderOfTheirKeys) {
    write_file(dir.file("b"), "first ");
    write_file(dir.file("a"), "second");
    // Piece `b` holds key 1 and `a` holds key 2, so joining by file name would give "secondfirst
    // ".
    const auto manifest = hand_manifest(2, dir.file("target"), {dir.file("b"), dir.file("a")});
    EXPECT_EQ(merge(manifest), CommandOutcome::completed);
    EXPECT_EQ(read_file(dir.file("target")), "first second");
}

TEST_F(MergeTest, EmptyPiecesGiveAnEmptyFile) {
    write_file(dir.file("p1"), "");
    write_file(dir.file("p2"), "");
    const auto manifest = hand_manifest(2, dir.file("target"), {dir.file("p1"), dir.file("p2")});
    EXPECT_EQ(merge(manifest), CommandOutcome::completed);
    EXPECT_EQ(read_file(dir.file("target")), "");
    // Without check data nothing is deleted. Pieces not named as the split names them
    // are the user's and stay; the manifest goes to the trash.
    EXPECT_EQ(desktop.trashed, (std::vector<std::string>{manifest}));
    EXPECT_TRUE(fs::exists(dir.file("p1")));
    EXPECT_TRUE(fs::exists(dir.file("p2")));
}

// Every case must end in the single `manifest_wrong` box, with no target created.
TEST_F(MergeTest, ManifestErrors) {
    struct Case {
        const char* name;
        std::function<std::string(MergeTest&)> manifest;
    };
    const Case cases[] = {
        {"missing manifest", [](MergeTest& t) { return t.dir.file("none.qorvani"); }},
        {"count 0", [](MergeTest& t) { return t.hand_manifest(0, t.dir.file("x"), {}); }},
        {"no target",
         [](MergeTest& t) {
             write_file(t.dir.file("p"), "x");
             return t.hand_manifest(1, "", {t.dir.file("p")});
         }},
        {"piece keys left out",
         [](MergeTest& t) { return t.hand_manifest(2, t.dir.file("x"), {}); }},
        {"second key missing",
         [](MergeTest& t) {
             write_file(t.dir.file("p"), "x");
             return t.hand_manifest(2, t.dir.file("x"), {t.dir.file("p")});
         }},
        {"empty path", [](MergeTest&) { return std::string(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string manifest = c.manifest(*this);
        ScriptedPrompter boxes;
        prompter = boxes;
        EXPECT_EQ(merge(manifest), CommandOutcome::stopped);
        EXPECT_EQ(prompter.texts(), std::vector<std::string>{messages::manifest_wrong});
        // `x` is the target most cases name; it must not appear even when the manifest is partly
        // valid.
        EXPECT_FALSE(fs::exists(dir.file("x")));
    }
}

TEST_F(MergeTest, CountWithAFractionIsTruncated) {
    write_file(dir.file("p1"), "a");
    write_file(dir.file("p2"), "b");
    write_file(dir.file("p3"), "c");
    const auto manifest =
        hand_manifest(3, dir.file("t"), {dir.file("p1"), dir.file("p2"), dir.file("p3")});
    // Overwrites the count with the text "2.9", encoded the way the writer stores values. The
    // merge takes 2, joins `a` and `b`, and leaves `p3` untouched.
    ASSERT_TRUE(profile_write(manifest, gbk(manifest_section), gbk(count_key),
                              encode_manifest_value("2.9")));
    EXPECT_EQ(merge(manifest), CommandOutcome::completed);
    EXPECT_EQ(read_file(dir.file("t")), "ab");
    EXPECT_TRUE(fs::exists(dir.file("p3")));
}

TEST_F(MergeTest, MissingPiece) {
    const std::string content = random_bytes(3000);
    const std::string manifest = split_into("f.bin", content, "3");
    const std::string piece = dir.file("f_2.bin");
    const std::string moved = dir.file("moved");
    fs::rename(piece, moved);
    const std::string question =
        messages::piece_missing_head + piece + messages::piece_missing_tail;

    // First run: No to the missing-piece question stops the merge at once.
    prompter.answer({false});
    EXPECT_EQ(merge(manifest), CommandOutcome::stopped);
    EXPECT_EQ(prompter.texts(), std::vector<std::string>{question});
    EXPECT_EQ(prompter.boxes()[0].caption, "提示：");
    EXPECT_EQ(prompter.boxes()[0].icon, MessageIcon::question);

    // Second run: Yes while the piece is still gone gives `piece_read_failed` after the question,
    // and no target is written.
    ScriptedPrompter yes_but_still_missing;
    prompter = yes_but_still_missing;
    prompter.answer({true});
    EXPECT_EQ(merge(manifest), CommandOutcome::stopped);
    EXPECT_EQ(prompter.texts(), (std::vector<std::string>{question, messages::piece_read_failed}));
    EXPECT_FALSE(fs::exists(dir.file("f.bin")));

    ScriptedPrompter put_back_before_yes;
    prompter = put_back_before_yes;
    // Third run: the piece is put back while the question is open, so Yes finds it and the merge
    // completes.
    prompter.on_ask = [&](const std::string&) { fs::rename(moved, piece); };
    prompter.answer({true});
    EXPECT_EQ(merge(manifest), CommandOutcome::completed);
    EXPECT_EQ(read_file(dir.file("f.bin")), content);
    // The done box carries the same caption as the question, but with the information icon.
    EXPECT_EQ(prompter.boxes().back().caption, "提示：");
    EXPECT_EQ(prompter.boxes().back().icon, MessageIcon::information);
}

TEST_F(MergeTest, ExistingTarget) {
    const std::string content = random_bytes(3000);
    const std::string target = dir.file("f.bin");

    std::string manifest = split_into("f.bin", content, "2");
    write_file(target, "old");
    // No keeps the old target and the manifest, and asks nothing more.
    prompter.answer({false});
    EXPECT_EQ(merge(manifest), CommandOutcome::stopped);
    EXPECT_EQ(prompter.texts(), std::vector<std::string>{messages::target_named_head + target +
                                                         messages::target_named_tail});
    EXPECT_EQ(read_file(target), "old");
    EXPECT_TRUE(fs::exists(manifest));

    ScriptedPrompter yes;
    prompter = yes;
    // A fresh prompter answering Yes lets the same manifest overwrite the file with the pieces'
    // bytes.
    prompter.answer({true});
    EXPECT_EQ(merge(manifest), CommandOutcome::completed);
    EXPECT_EQ(read_file(target), content);
}

TEST_F(MergeTest, TargetThatIsADirectoryIsBusy) {
    const std::string manifest = split_into("f.bin", random_bytes(3000), "2");
    fs::create_directory(dir.file("f.bin"));
    // Yes to the overwrite question, but a directory can't be replaced. The merge stops with
    // `target_busy` and keeps the manifest and pieces.
    prompter.answer({true});
    EXPECT_EQ(merge(manifest), CommandOutcome::stopped);
    EXPECT_EQ(prompter.texts(),
              (std::vector<std::string>{
                  messages::target_named_head + dir.file("f.bin") + messages::target_named_tail,
                  messages::target_busy}));
    EXPECT_TRUE(fs::exists(manifest));
    EXPECT_TRUE(fs::exists(dir.file("f_1.bin")));
}

TEST_F(MergeTest, TargetInAMissingDirectoryIsRebuiltBesideTheManifest) {
    write_file(dir.file("p"), "data");
    // The recorded target lies in `gone`, which doesn't exist. The file is written into the
    // manifest's folder, and `gone` is never created.
    const auto manifest = hand_manifest(1, dir.file("gone/t"), {dir.file("p")});
    EXPECT_EQ(merge(manifest), CommandOutcome::completed);
    EXPECT_EQ(read_file(dir.file("t")), "data");
    EXPECT_FALSE(fs::exists(dir.file("gone")));
}

// A failed write never loses the existing target, and leaves pieces and manifest.
TEST_F(MergeTest, FailedWriteKeepsTheExistingTarget) {
    struct Case {
        const char* name;
        std::function<void(FaultyFileSystem&)> fault;
        bool encipher;
    };
    // Faults at three stages: writing the content (plain and deciphered), publishing it under the
    // target's name, and staging the file at all.
    const Case cases[] = {
        {"disk full", [](FaultyFileSystem& f) { f.fail_write_after_bytes("f.bin", 1000); }, false},
        {"disk full, deciphered",
         [](FaultyFileSystem& f) { f.fail_write_after_bytes("f.bin", 1000); }, true},
        {"publish fails", [](FaultyFileSystem& f) { f.fail_publish_for("f.bin"); }, false},
        {"no room for the staged file", [](FaultyFileSystem& f) { f.fail_stage_for("f.bin"); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string manifest = split_into("f.bin", random_bytes(5000), "2", c.encipher);
        write_file(dir.file("f.bin"), "precious");
        FaultyFileSystem faulty;
        c.fault(faulty);
        ScriptedPrompter boxes;
        // Yes to the overwrite question, so the fault, not a No, is what stops the merge.
        boxes.answer({true});
        // Its own `SourceBackup` over the faulty file system, so the context uses no fixture state
        // that the fault doesn't reach.
        SourceBackup unused(faulty, boxes);
        EXPECT_EQ(merge_from_manifest(manifest, {boxes, faulty, desktop, options, unused}),
                  CommandOutcome::stopped);
        EXPECT_EQ(boxes.last_text(), messages::target_write_failed);
        EXPECT_EQ(read_file(dir.file("f.bin")), "precious");
        // Target, manifest and both pieces remain, with no staged file left over.
        EXPECT_EQ(leftovers(),
                  (std::vector<std::string>{"f.bin", "f.qorvani", "f_1.bin", "f_2.bin"}));
        fs::remove(dir.file("f.bin"));
    }
}

TEST_F(MergeTest, APieceThatCantBeReadIsReportedAsSuch) {
    const std::string manifest = split_into("f.bin", random_bytes(5000), "2");
    FaultyFileSystem faulty;
    // Only reads of the second piece fail.
    faulty.fail_read_for("/f_2.bin");
    ScriptedPrompter boxes;
    SourceBackup unused(faulty, boxes);
    EXPECT_EQ(merge_from_manifest(manifest, {boxes, faulty, desktop, options, unused}),
              CommandOutcome::stopped);
    // No target exists, so no overwrite question comes before the read failure.
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{messages::piece_read_failed});
    EXPECT_EQ(leftovers(), (std::vector<std::string>{"f.qorvani", "f_1.bin", "f_2.bin"}));
}

// Without check data (a manifest of the older form) only the decipher test is left.
TEST_F(MergeTest, PiecesThatDontDecipherChangeNothing) {
    // Only the pieces are used; the manifest is replaced by a hand-made one written without check
    // data.
    split_into("f.bin", random_bytes(5000), "2", true);
    write_file(dir.file("f.bin"), "precious");
    // A piece lost a byte.
    std::string piece = read_file(dir.file("f_2.bin"));
    // Dropping the last byte of the second piece is enough to make deciphering fail.
    piece.pop_back();
    write_file(dir.file("f_2.bin"), piece);
    const auto manifest =
        hand_manifest(2, dir.file("f.bin"), {dir.file("f_1.bin"), dir.file("f_2.bin")}, true);

    // Yes to every question; `decipher_failed` is still the only box, so deciphering is checked
    // before the overwrite question would be asked.
    prompter.answer_always(true);
    EXPECT_EQ(merge(manifest), CommandOutcome::stopped);
    EXPECT_EQ(prompter.texts(), std::vector<std::string>{messages::decipher_failed});
    EXPECT_EQ(read_file(dir.file("f.bin")), "precious");
    // Both manifests and both pieces remain, along with the earlier target.
    EXPECT_EQ(leftovers(), (std::vector<std::string>{"f.bin", "f.qorvani", "f_1.bin", "f_2.bin",
                                                     "hand.qorvani"}));
}

// The file is rebuilt from the bytes that were checked: a piece changed while the
// overwrite question waits changes nothing in it.
TEST_F(MergeTest, PieceChangedDuringTheQuestionDoesNotReachTheFile) {
    const std::string content = random_bytes(5000);
    const std::string manifest = split_into("f.bin", content, "2");
    write_file(dir.file("f.bin"), "precious");
    // The hook rewrites the second piece while the overwrite question is open. The merge still
    // yields the original content, so the bytes were read and checked before the question.
    prompter.on_ask = [&](const std::string&) { write_file(dir.file("f_2.bin"), "short"); };
    prompter.answer({true});
    EXPECT_EQ(merge(manifest), CommandOutcome::completed);
    EXPECT_EQ(read_file(dir.file("f.bin")), content);
}

// A hand-made manifest whose target is one of its own pieces, or the manifest itself.
TEST_F(MergeTest, TargetThatIsAPieceOrTheManifestIsRefused) {
    write_file(dir.file("p1"), "one ");
    write_file(dir.file("p2"), "two");
    // The target is first a piece and then the manifest itself; both are refused as a wrong
    // manifest, before anything is written.
    for (const std::string& target : {dir.file("p1"), dir.file("hand.qorvani")}) {
        SCOPED_TRACE(target);
        const auto manifest = hand_manifest(2, target, {dir.file("p1"), dir.file("p2")});
        ScriptedPrompter boxes;
        prompter = boxes;
        EXPECT_EQ(merge(manifest), CommandOutcome::stopped);
        EXPECT_EQ(prompter.texts(), std::vector<std::string>{messages::manifest_wrong});
        EXPECT_EQ(read_file(dir.file("p1")), "one ");
        EXPECT_EQ(read_file(dir.file("p2")), "two");
        EXPECT_TRUE(fs::exists(manifest));
    }
}

TEST_F(MergeTest, ANewTargetIsAsPrivateAsItsPieces) {
    const std::string manifest = split_into("f.bin", random_bytes(3000), "2");
    // Owner read/write only; the new target takes these permissions rather than a default mode.
    for (const auto& name : {"f_1.bin", "f_2.bin"}) {
        fs::permissions(dir.file(name), fs::perms::owner_read | fs::perms::owner_write);
    }
    EXPECT_EQ(merge(manifest), CommandOutcome::completed);
    EXPECT_EQ(fs::status(dir.file("f.bin")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// The recorded target's folder still exists but lies outside the manifest's: the
// user is asked first.
TEST_F(MergeTest, TargetOutsideTheManifestsFolderIsAskedAbout) {
    const std::string content = random_bytes(3000);
    const std::string manifest = split_into("f.bin", content, "2");
    // The manifest moves to a subfolder, while the recorded target's folder, `dir`, still exists,
    // so the target lies outside the manifest's folder.
    fs::create_directory(dir.file("elsewhere"));
    const std::string moved = dir.file("elsewhere/f.qorvani");
    fs::rename(manifest, moved);
    const std::string question =
        messages::outside_folder_head + dir.file("f.bin") + messages::outside_folder_tail;

    // No stops before anything is written.
    prompter.answer({false});
    EXPECT_EQ(merge(moved), CommandOutcome::stopped);
    EXPECT_EQ(prompter.texts(), std::vector<std::string>{question});
    EXPECT_FALSE(fs::exists(dir.file("f.bin")));

    ScriptedPrompter yes;
    prompter = yes;
    prompter.answer({true});
    EXPECT_EQ(merge(moved), CommandOutcome::completed);
    EXPECT_EQ(read_file(dir.file("f.bin")), content);
    // After Yes the merge completes and removes the moved manifest as well.
    EXPECT_FALSE(fs::exists(moved));
}

}  // namespace
}  // namespace sundrel::testing
