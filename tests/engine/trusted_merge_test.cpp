/*
 * Tests of the merge that checks a set against the sizes and hashes its manifest records before it
 * writes, replaces or deletes anything. Damaged, swapped, resized or edited sets are refused with
 * the first bad piece named, and the folder is then compared file by file with a snapshot taken
 * before. Intact sets merge and their pieces are deleted, while manifests with no check data send
 * pieces and manifest to the trash. TrustedMergeTest adds set_value to overwrite one manifest key
 * and hand_manifest to write a manifest naming any pieces and target. Further cases cover
 * manifests from elsewhere, moved or Windows-made sets and a merge interrupted after its file was
 * in place.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/base/messages.h"
#include "engine/manifest/check_data.h"
#include "engine/manifest/manifest_value.h"
#include "engine/manifest/piece_manifest.h"
#include "foundation/gbk_text.h"
#include "foundation/profile_file.h"
#include "tests/engine/engine_fixture.h"

namespace sundrel::testing {
namespace {

namespace fs = std::filesystem;

// Every file below a directory with its content, to show that nothing changed.
std::map<std::string, std::string> snapshot(const std::string& root) {
    // Keys are full paths in a sorted map, so two snapshots compare equal only if the same files
    // hold the same bytes.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            files[entry.path().string()] = read_file(entry.path().string());
        }
    }
    return files;
}

class TrustedMergeTest : public EngineTest {
  public:
    void set_value(const std::string& manifest, std::string_view key, const std::string& value) {
        // The section and key go through gbk and the value through encode_manifest_value, so an
        // edit is stored the way the manifest stores its values.
        ASSERT_TRUE(
            profile_write(manifest, gbk(manifest_section), gbk(key), encode_manifest_value(value)));
    }

    std::string hand_manifest(const std::string& path, std::int32_t count,
                              const std::string& target, const std::vector<std::string>& pieces) {
        auto writer = ManifestWriter::start(files, path, 0644, count, target, false);
        for (std::size_t n = 0; n < pieces.size(); ++n) {
            // Pieces are numbered from 1 in the order given.
            writer->add_piece(static_cast<std::int64_t>(n + 1), pieces[n]);
        }
        writer->finish();
        return path;
    }
};

// Each way a set of pieces can differ from what the split wrote is refused before
// anything is written, replaced or deleted, naming the first bad piece.
TEST_F(TrustedMergeTest, DamagedSetsAreRefusedAndNothingChanges) {
    struct Case {
        const char* name;
        bool encipher;
        std::function<void(TrustedMergeTest&, const std::string& manifest)> damage;
        std::function<std::string(TrustedMergeTest&)> message;
    };
    // The nth piece of a split of f.bin is f_n.bin in the temporary folder.
    const auto piece = [](TrustedMergeTest& t, int n) {
        return t.dir.file("f_" + std::to_string(n) + ".bin");
    };
    // The message is built from the fixture at run time, since the piece's path depends on the
    // temporary folder.
    const auto damaged = [piece](int n) {
        return [piece, n](TrustedMergeTest& t) {
            return messages::piece_damaged_head + piece(t, n) + messages::piece_damaged_tail;
        };
    };
    // Edits to the manifest itself end in whole_mismatch rather than in a piece's name.
    const auto whole = [](TrustedMergeTest&) { return std::string(messages::whole_mismatch); };
    const Case cases[] = {
        {"piece cut short", false,
         [piece](TrustedMergeTest& t, const std::string&) { fs::resize_file(piece(t, 2), 999); },
         damaged(2)},
        {"piece extended", false,
         [piece](TrustedMergeTest& t, const std::string&) {
             write_file(piece(t, 3), read_file(piece(t, 3)) + "x");
         },
         damaged(3)},
        {"pieces swapped", false,
         [piece](TrustedMergeTest& t, const std::string&) {
             // Swapping through a temporary name leaves both pieces with the right sizes but each
             // other's bytes; piece 1 is checked first, so it is the one named.
             fs::rename(piece(t, 1), t.dir.file("tmp"));
             fs::rename(piece(t, 2), piece(t, 1));
             fs::rename(t.dir.file("tmp"), piece(t, 2));
         },
         damaged(1)},
        {"one byte changed", false,
         [piece](TrustedMergeTest& t, const std::string&) {
             std::string bytes = read_file(piece(t, 4));
             bytes[bytes.size() / 2] ^= 1;
             write_file(piece(t, 4), bytes);
         },
         damaged(4)},
        {"the later of two bad pieces is not the one named", false,
         [piece](TrustedMergeTest& t, const std::string&) {
             // Pieces 4 and 2 are both bad, and piece 2 is named because pieces are checked in
             // order and the first bad one ends the check.
             fs::resize_file(piece(t, 4), 10);
             std::string bytes = read_file(piece(t, 2));
             bytes[0] ^= 1;
             write_file(piece(t, 2), bytes);
         },
         damaged(2)},
        {"count lowered by hand", false,
         [](TrustedMergeTest& t, const std::string& manifest) {
             // A count of 3 for a set of four pieces no longer matches the whole file's check
             // data.
             t.set_value(manifest, count_key, "3");
         },
         whole},
        {"cipher flag dropped", true,
         [](TrustedMergeTest& t, const std::string& manifest) {
             t.set_value(manifest, enciphered_key, "假");
         },
         whole},
        {"enciphered piece changed", true,
         [piece](TrustedMergeTest& t, const std::string&) {
             std::string bytes = read_file(piece(t, 1));
             bytes[9] ^= 0x40;
             write_file(piece(t, 1), bytes);
         },
         damaged(1)},
        {"whole-file hash edited", false,
         [](TrustedMergeTest& t, const std::string& manifest) {
             // Sixty-four zeros have the form of a SHA-256 value but not the content's.
             t.set_value(manifest, whole_hash_key, std::string(64, '0'));
         },
         whole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string content = random_bytes(4000, 7);
        const std::string manifest = split_into("f.bin", content, "4", c.encipher);
        c.damage(*this, manifest);
        // A file already at the target shows that a refused merge neither replaces nor trashes it.
        write_file(dir.file("f.bin"), "earlier file");
        const auto before = snapshot(dir.path());

        // A fresh prompter per case keeps texts() to this case's messages, and answering yes to
        // every question means the refusal comes from the checks alone.
        ScriptedPrompter boxes;
        boxes.answer_always(true);
        prompter = boxes;
        EXPECT_EQ(merge(manifest), CommandOutcome::stopped);
        EXPECT_EQ(prompter.texts(), std::vector<std::string>{c.message(*this)});
        EXPECT_EQ(snapshot(dir.path()), before);
        EXPECT_TRUE(desktop.trashed.empty());
        // The folder is made anew so the next case starts from an empty one.
        fs::remove_all(dir.path());
        fs::create_directory(dir.path());
    }
}

TEST_F(TrustedMergeTest, AMissingPieceKeepsItsQuestionAndNothingChanges) {
    const std::string manifest = split_into("f.bin", random_bytes(4000), "4");
    fs::remove(dir.file("f_3.bin"));
    const auto before = snapshot(dir.path());
    const std::string question =
        messages::piece_missing_head + dir.file("f_3.bin") + messages::piece_missing_tail;

    // First the question about the missing piece is answered no, then yes: going on still stops
    // once reading that piece fails, and neither run changes a file.
    prompter.answer({false});
    EXPECT_EQ(merge(manifest), CommandOutcome::stopped);
    EXPECT_EQ(prompter.texts(), std::vector<std::string>{question});

    ScriptedPrompter yes;
    prompter = yes;
    prompter.answer({true});
    EXPECT_EQ(merge(manifest), CommandOutcome::stopped);
    EXPECT_EQ(prompter.texts(), (std::vector<std::string>{question, messages::piece_read_failed}));
    EXPECT_EQ(snapshot(dir.path()), before);
}

TEST_F(TrustedMergeTest, AnIntactSetIsMergedAndItsPiecesDeleted) {
    // Both a plain and an enciphered set must merge and leave only f.bin.
    for (const bool encipher : {false, true}) {
        SCOPED_TRACE(encipher);
        const std::string content = random_bytes(40000, encipher ? 3 : 4);
        const std::string manifest = split_into("f.bin", content, "3", encipher);
        prompter.answer_always(true);
        EXPECT_EQ(merge(manifest), CommandOutcome::completed);
        EXPECT_EQ(read_file(dir.file("f.bin")), content);
        // Only f.bin is left: pieces and manifest are deleted outright, not sent to the trash.
        EXPECT_EQ(snapshot(dir.path()).size(), 1u);
        EXPECT_TRUE(desktop.trashed.empty());
        fs::remove(dir.file("f.bin"));
    }
}

// Sets split before XXH3-128 took over record each piece's SHA-256: the length of a
// recorded value tells which hash its piece is checked with.
TEST_F(TrustedMergeTest, EachPieceIsCheckedWithTheHashOfItsRecord) {
    const std::string content = random_bytes(4000, 11);
    const std::string manifest = split_into("f.bin", content, "2");
    // Piece 1's record now holds a SHA-256 value while piece 2 keeps its XXH3-128 one, and the
    // merge must accept both.
    set_value(manifest, piece_hash_key(1), sha256_of(read_file(dir.file("f_1.bin"))));
    prompter.answer_always(true);
    EXPECT_EQ(merge(manifest), CommandOutcome::completed);
    EXPECT_EQ(read_file(dir.file("f.bin")), content);
}

// What a split records: the plain file's size and SHA-256 (what sha256sum prints), and
// each piece as it lies on disk with its XXH3-128 (what xxh128sum prints).
TEST_F(TrustedMergeTest, SplitsRecordTheCheckData) {
    const std::string content = random_bytes(5000, 9);
    for (const bool encipher : {false, true}) {
        SCOPED_TRACE(encipher);
        const std::string manifest = split_into("f.bin", content, "2", encipher);
        // The 2 is the piece count the check data is read for.
        const auto check = read_check_data(PieceManifest::load(manifest), 2);
        ASSERT_TRUE(check.has_value());
        EXPECT_EQ(check->whole, (FileCheck{5000, sha256_of(content)}));
        for (int n = 1; n <= 2; ++n) {
            const std::string piece = read_file(dir.file("f_" + std::to_string(n) + ".bin"));
            EXPECT_EQ(check->pieces[static_cast<std::size_t>(n - 1)],
                      (FileCheck{static_cast<std::int64_t>(piece.size()), xxh128_of(piece)}));
        }
    }
    // Without piece paths the check data is written all the same.
    options.options().write_piece_paths = false;
    const std::string manifest = split_into("g.bin", content, "2");
    const PieceManifest written = PieceManifest::load(manifest);
    EXPECT_EQ(written.piece_path(1), "");
    EXPECT_TRUE(read_check_data(written, 2).has_value());
}

TEST_F(TrustedMergeTest, AKeywordSplitRecordsTheFileWithoutItsKeywords) {
    write_file(dir.file("k.txt"), "one--two--three");
    prompter.answer({true, false});
    // The request starts by count with "0" and is switched to keyword mode.
    SplitRequest request = by_count(dir.file("k.txt"), "0");
    request.mode = SplitMode::by_keyword;
    request.keyword = "--";
    ASSERT_EQ(split(request), CommandOutcome::completed);
    const auto check = read_check_data(PieceManifest::load(dir.file("k.qorvani")), 3);
    ASSERT_TRUE(check.has_value());
    // "one--two--three" is 15 bytes; taking out two 2-byte keywords leaves 11, the size recorded
    // for the whole file.
    EXPECT_EQ(check->whole, (FileCheck{11, sha256_of("onetwothree")}));
}

// A manifest of the older form (no check data) still merges; its pieces and the
// manifest go to the trash, so a wrong merge can be undone.
TEST_F(TrustedMergeTest, ManifestsWithoutCheckDataSendPiecesToTheTrash) {
    const std::string content = random_bytes(3000, 5);
    const std::string manifest = split_into("f.bin", content, "2");
    // Only some of the keys: refused, nothing changes.
    set_value(manifest, piece_hash_key(2), "");
    const auto before = snapshot(dir.path());
    EXPECT_EQ(merge(manifest), CommandOutcome::stopped);
    EXPECT_EQ(prompter.texts(), std::vector<std::string>{messages::manifest_wrong});
    EXPECT_EQ(snapshot(dir.path()), before);
    // None of them: the older form.
    for (const std::string& key : {std::string(whole_size_key), std::string(whole_hash_key),
                                   piece_size_key(1), piece_hash_key(1), piece_size_key(2)}) {
        set_value(manifest, key, "");
    }
    EXPECT_EQ(merge(manifest), CommandOutcome::completed);
    EXPECT_EQ(read_file(dir.file("f.bin")), content);
    // The pieces go to the trash in order, then the manifest.
    EXPECT_EQ(desktop.trashed,
              (std::vector<std::string>{dir.file("f_1.bin"), dir.file("f_2.bin"), manifest}));
}

// A manifest from elsewhere reaches nothing the user didn't hand over.
TEST_F(TrustedMergeTest, ManifestsFromElsewhere) {
    fs::create_directory(dir.file("download"));
    write_file(dir.file("precious.doc"), "the user's own file");
    const std::string folder = dir.file("download/");

    {
        SCOPED_TRACE("a user's file named as a piece is read, and left where it is");
        const auto manifest =
            hand_manifest(folder + "a.qorvani", 1, "out.bin", {dir.file("precious.doc")});
        // The merge reads the user's file as its piece but tells the user it isn't of the set, and
        // trashes only the manifest.
        EXPECT_EQ(merge(manifest), CommandOutcome::completed);
        EXPECT_EQ(read_file(dir.file("precious.doc")), "the user's own file");
        EXPECT_EQ(read_file(folder + "out.bin"), "the user's own file");
        EXPECT_EQ(desktop.trashed, std::vector<std::string>{manifest});
        EXPECT_EQ(prompter.told,
                  std::vector<std::string>{messages::not_of_set_head + dir.file("precious.doc") +
                                           messages::not_of_set_tail});
    }
    {
        SCOPED_TRACE("a target outside the manifest's folder is asked about");
        // The target lies outside the folder of the manifest; answering no stops the merge before
        // the target is made.
        write_file(folder + "p", "payload");
        fs::create_directories(dir.file("home/.config/autostart"));
        const std::string target = dir.file("home/.config/autostart/evil.desktop");
        // The piece "p" is a relative name, so it is looked for in the manifest's folder.
        const auto manifest = hand_manifest(folder + "b.qorvani", 1, target, {"p"});
        ScriptedPrompter no;
        prompter = no;
        prompter.answer({false});
        EXPECT_EQ(merge(manifest), CommandOutcome::stopped);
        EXPECT_EQ(prompter.texts(),
                  std::vector<std::string>{messages::outside_folder_head + target +
                                           messages::outside_folder_tail});
        EXPECT_FALSE(fs::exists(target));
        EXPECT_TRUE(fs::exists(manifest));
    }
    {
        SCOPED_TRACE("relative paths are taken against the manifest's folder");
        write_file(folder + "r1", "rel");
        write_file(dir.file("r1"), "working directory's");
        const auto manifest = hand_manifest(folder + "c.qorvani", 1, "sub-target", {"r1"});
        const auto here = fs::current_path();
        // With the working directory at dir, taking "r1" against it would pick up other content;
        // the directory is restored before the checks.
        fs::current_path(dir.path());
        ScriptedPrompter none;
        prompter = none;
        EXPECT_EQ(merge(manifest), CommandOutcome::completed);
        fs::current_path(here);
        EXPECT_EQ(read_file(folder + "sub-target"), "rel");
        EXPECT_FALSE(fs::exists(dir.file("sub-target")));
        EXPECT_EQ(read_file(dir.file("r1")), "working directory's");
    }
}

// A folder of pieces moved elsewhere, or made on Windows, still merges beside its
// manifest.
TEST_F(TrustedMergeTest, PortableManifests) {
    const std::string content = random_bytes(3000, 11);
    {
        SCOPED_TRACE("moved folder");
        fs::create_directory(dir.file("old"));
        write_file(dir.file("old/f.bin"), content);
        ScriptedPrompter answers;
        answers.answer({true, false});
        SourceBackup unused(files, answers);
        SplitRequest request = by_count(dir.file("old/f.bin"), "3");
        request.save_directory = dir.file("old/");
        ASSERT_EQ(split_file(request, {answers, files, desktop, options, unused}),
                  CommandOutcome::completed);
        fs::remove(dir.file("old/f.bin"));
        // Moving the folder changes every absolute path the split recorded, yet the pieces are
        // still found beside the manifest.
        fs::rename(dir.file("old"), dir.file("new"));
        ScriptedPrompter none;
        prompter = none;
        EXPECT_EQ(merge(dir.file("new/f.qorvani")), CommandOutcome::completed);
        EXPECT_EQ(read_file(dir.file("new/f.bin")), content);
        // Only new/f.bin is left under dir after the merge.
        EXPECT_EQ(snapshot(dir.path()).size(), 1u);
    }
    {
        SCOPED_TRACE("Windows paths");
        write_file(dir.file("report_1.doc"), content.substr(0, 1000));
        write_file(dir.file("report_2.doc"), content.substr(1000));
        // A drive path and a network share path: the pieces are found by their last component,
        // report_1.doc and report_2.doc, beside the manifest.
        const auto manifest =
            hand_manifest(dir.file("report.qorvani"), 2, "D:\\data\\report.doc",
                          {"D:\\data\\report_1.doc", "\\\\server\\share\\report_2.doc"});
        ScriptedPrompter none;
        prompter = none;
        EXPECT_EQ(merge(manifest), CommandOutcome::completed);
        // The target is written beside the manifest as report.doc.
        EXPECT_EQ(read_file(dir.file("report.doc")), content);
    }
}

// A merge stopped after its file was in place (a kill, a power cut) is finished by the
// next merge of the manifest without a question.
TEST_F(TrustedMergeTest, AnInterruptedMergeIsFinished) {
    const std::string content = random_bytes(6000, 13);
    const std::string manifest = split_into("f.bin", content, "3");
    // The merged file is in place and piece 1 already gone, as after a merge stopped partway
    // through deleting pieces.
    write_file(dir.file("f.bin"), content);
    fs::remove(dir.file("f_1.bin"));
    // A piece that is no longer the piece recorded is left alone.
    write_file(dir.file("f_3.bin"), "not the piece any more");
    EXPECT_EQ(merge(manifest), CommandOutcome::completed);
    // The merge only reports that it is done and asks nothing.
    EXPECT_EQ(prompter.texts(), std::vector<std::string>{messages::merge_done});
    EXPECT_EQ(read_file(dir.file("f.bin")), content);
    // Piece 2 still matches its record and is deleted; piece 3 no longer does and is kept.
    EXPECT_FALSE(fs::exists(dir.file("f_2.bin")));
    EXPECT_FALSE(fs::exists(manifest));
    EXPECT_EQ(read_file(dir.file("f_3.bin")), "not the piece any more");
}

}  // namespace
}  // namespace sundrel::testing
