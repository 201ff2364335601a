/*
 * Tests the split command end to end on a real temporary folder, with scripted message boxes, a
 * recording desktop and, where failures are needed, a faulty file system. A split is driven by a
 * SplitRequest: by count, by size (amount times unit factor) or by keyword. It runs a backup first
 * when asked, then checks the request and may ask about small pieces before any piece is written.
 * It then writes numbered pieces, optional recovery pieces and a manifest next to the pieces, and
 * ends with a done box and an after-task action. The tests pin piece sizes, stop messages,
 * manifest bytes, permissions, cleanup after failures and the order of progress reports.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/base/messages.h"
#include "engine/cipher/image_cipher.h"
#include "engine/manifest/check_data.h"
#include "engine/manifest/manifest_value.h"
#include "engine/manifest/piece_manifest.h"
#include "foundation/gbk_text.h"
#include "foundation/profile_file.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/oracles/image_cipher_oracle.h"

namespace sundrel::testing {
namespace {

namespace fs = std::filesystem;

// Fixture helpers find pieces by probing base_1, base_2, ... in the test folder. A gap therefore
// ends the list, and leftovers from one case would be counted in the next unless removed.
class SplitTest : public EngineTest {
  protected:
    // Sizes of dir/report_1.doc, report_2.doc, ... up to the first missing one.
    std::vector<std::int64_t> piece_sizes(const std::string& base = "report",
                                          const std::string& extension = ".doc") {
        std::vector<std::int64_t> sizes;
        // The loop runs until the first name that does not exist; with no report_1.doc the result
        // is empty, which the check tests use to mean no piece was written.
        for (int n = 1;; ++n) {
            const std::string path = dir.file(base + "_" + std::to_string(n) + extension);
            if (!fs::exists(path)) {
                return sizes;
            }
            sizes.push_back(static_cast<std::int64_t>(fs::file_size(path)));
        }
    }
    std::string joined_pieces(const std::string& base = "report",
                              const std::string& extension = ".doc") {
        std::string joined;
        // Pieces are joined in number order, so for an unenciphered split the result must equal
        // the source byte for byte.
        for (std::size_t n = 1; n <= piece_sizes(base, extension).size(); ++n) {
            joined += read_file(dir.file(base + "_" + std::to_string(n) + extension));
        }
        return joined;
    }
    std::string source() { return dir.file("report.doc"); }
    // The manifest is the source path with its extension replaced by ".qorvani", in the source's
    // folder.
    std::string manifest() { return dir.file("report.qorvani"); }
};

// Mode 0 splits by count: each piece gets floor(length / count) bytes and the last takes the rest,
// so 10 bytes by 4 gives 2, 2, 2 and 4. Mode 1 splits by size S = amount × unit, and the remainder
// becomes one more piece: 2500 bytes by 1 KB gives 1024, 1024 and 452. unit_m is 1024000 bytes
// here. Counts drop a fraction and a sign ("2.9" splits in 2, "-3" in 3), while a size keeps its
// fraction ("1.5" KB is 1536). Enciphered rows split the image, so 3000 plain bytes end in pieces
// that sum to 3008.
TEST_F(SplitTest, PieceBoundaries) {
    struct Case {
        std::int64_t file_length;
        std::int32_t mode;
        std::string amount;
        std::int32_t unit;
        bool encipher;
        std::vector<std::int64_t> pieces;
    };
    const Case cases[] = {
        {10, 0, "3", unit_kb, false, {3, 3, 4}},
        {10, 0, "4", unit_kb, false, {2, 2, 2, 4}},
        {10, 0, "10", unit_kb, false, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        // By size no piece is larger than S: the remainder is one more piece.
        {2500, 1, "1", unit_kb, false, {1024, 1024, 452}},
        {3071, 1, "1", unit_kb, false, {1024, 1024, 1023}},
        {3072, 1, "1", unit_kb, false, {1024, 1024, 1024}},
        {3073, 1, "1", unit_kb, false, {1024, 1024, 1024, 1}},
        {1025, 1, "1", unit_kb, false, {1024, 1}},
        {2 * 1024000 + 500, 1, "1", unit_m, false, {1024000, 1024000, 500}},
        {1536000, 1, "1", unit_m, false, {1024000, 512000}},
        {10, 1, "4", unit_byte, false, {4, 4, 2}},
        {16, 0, "2", unit_kb, true, {8, 16}},
        {10, 0, "1", unit_kb, true, {16}},
        {3000, 1, "1", unit_kb, true, {1024, 1024, 960}},
        {2040, 1, "1", unit_kb, true, {1024, 1024}},
        {10, 0, "2.9", unit_kb, false, {5, 5}},
        {9, 0, "-3", unit_kb, false, {3, 3, 3}},
        {4096, 1, "1.5", unit_kb, false, {1536, 1536, 1024}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.file_length) + " bytes, " + c.amount);
        const std::string content = random_bytes(static_cast<std::size_t>(c.file_length));
        write_file(source(), content);
        options.options().encrypt_pieces = c.encipher;
        // Yes to every question, so the small-piece question some rows raise never stops the
        // split.
        prompter.answer_always(true);
        SplitRequest request = by_count(source(), c.amount);
        // split_mode_at maps the row's number to a mode; it is also used with -1 and 3 in the
        // check tests below.
        request.mode = split_mode_at(c.mode);
        request.size_text = c.amount;
        request.unit_factor = c.unit;

        EXPECT_EQ(split(request), CommandOutcome::completed);
        EXPECT_EQ(piece_sizes(), c.pieces);
        const std::string joined = joined_pieces();
        // Enciphered pieces join into the image, which must decrypt with the fixture's password
        // back to the source.
        if (c.encipher) {
            const auto plain = decrypt_image(
                std::span(reinterpret_cast<const std::uint8_t*>(joined.data()), joined.size()),
                image_password);
            EXPECT_EQ(std::string(plain.begin(), plain.end()), content);
        } else {
            EXPECT_EQ(joined, content);
        }
        // Removing this row's pieces keeps piece_sizes of the next row from counting them; a
        // 10-piece row followed by a 3-piece row would otherwise read 10 sizes.
        for (std::size_t n = 1; n <= c.pieces.size(); ++n) {
            fs::remove(dir.file("report_" + std::to_string(n) + ".doc"));
        }
    }
}

// Every row must stop with exactly one information box and leave neither a manifest nor
// report_1.doc.
TEST_F(SplitTest, ChecksThatStopBeforeAnythingIsWritten) {
    struct Case {
        const char* name;
        std::int64_t file_length;  // -1: no source file
        std::int32_t mode;
        std::string count;
        std::string size;
        std::int32_t unit;
        bool encipher;
        std::string message;
    };
    // The keyword message is assembled around the request's keyword "KEY", because an empty source
    // split by keyword names that keyword.
    const std::string keyword_message =
        std::string(messages::keyword_head) + "KEY" + messages::keyword_tail;
    // A file of exactly S (1024 bytes by 1 KB) and a count of 1 would each make one piece, and are
    // refused with single_piece. A keyword that is absent is refused the same way. A count above
    // the byte length, an empty count, a size of 0, a missing unit and a mode outside 0 to 2 all
    // give count_wrong.
    const Case cases[] = {
        {"missing source", -1, 0, "2", "", unit_kb, false, messages::read_failed},
        {"empty count", 10, 0, "", "", unit_kb, false, messages::count_wrong},
        {"count above size", 10, 0, "11", "", unit_kb, false, messages::count_wrong},
        {"piece larger than file", 500, 1, "", "1", unit_kb, false, messages::single_piece},
        {"file of exactly S", 1024, 1, "", "1", unit_kb, false, messages::single_piece},
        {"enciphered image within S", 500, 1, "", "1", unit_kb, true, messages::single_piece},
        {"size 0", 500, 1, "", "0", unit_m, false, messages::count_wrong},
        {"no unit", 500, 1, "", "1", -1, false, messages::count_wrong},
        {"no mode", 500, -1, "2", "1", unit_kb, false, messages::count_wrong},
        {"mode out of range", 500, 3, "2", "1", unit_kb, false, messages::count_wrong},
        {"count 1", 10, 0, "1", "", unit_kb, false, messages::single_piece},
        {"empty file by count", 0, 0, "2", "", unit_kb, false, messages::count_wrong},
        {"empty file by size", 0, 1, "", "1", unit_kb, true, messages::count_wrong},
        {"empty file by keyword", 0, 2, "", "", unit_kb, true, keyword_message},
        {"keyword absent", 10, 2, "", "", unit_kb, false, messages::single_piece},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed first so that the "missing source" row really has no file, whatever the previous
        // row wrote.
        fs::remove(source());
        if (c.file_length >= 0) {
            write_file(source(), random_bytes(static_cast<std::size_t>(c.file_length)));
        }
        options.options().encrypt_pieces = c.encipher;
        // A fresh prompter per row, so boxes() holds only this row's box and size 1 is a real
        // check.
        ScriptedPrompter fresh;
        prompter = fresh;
        SplitRequest request = by_count(source(), c.count);
        request.mode = split_mode_at(c.mode);
        request.size_text = c.size;
        request.unit_factor = c.unit;
        // Set on every row but only read in the keyword mode.
        request.keyword = "KEY";

        EXPECT_EQ(split(request), CommandOutcome::stopped);
        ASSERT_EQ(prompter.boxes().size(), 1u);
        EXPECT_EQ(prompter.boxes()[0].text, c.message);
        EXPECT_EQ(prompter.boxes()[0].caption, "提示：");
        EXPECT_EQ(prompter.boxes()[0].icon, MessageIcon::information);
        EXPECT_FALSE(fs::exists(manifest()));
        EXPECT_TRUE(piece_sizes().empty());
    }
}

TEST(SplitRequest, NumberTextsAreNormalisedAsTheSplitReadsThem) {
    struct Case {
        std::string typed;
        std::string shown;
    };
    // Normalising drops a sign and trailing zeros, maps anything unreadable (including empty text)
    // to "0", and turns full-width digits into ASCII ones.
    const Case cases[] = {{"-3", "3"}, {"2.50", "2.5"}, {"", "0"}, {"abc", "0"}, {"１２", "12"}};
    for (const Case& c : cases) {
        EXPECT_EQ(normalise_number_text(c.typed), c.shown) << c.typed;
    }
}

TEST_F(SplitTest, SmallPieceQuestionAnsweredNoWritesNothing) {
    write_file(source(), "0123456789");
    // No to the first question, which for 10 bytes in 2 pieces is the small-piece question; the
    // split then stops before writing.
    prompter.answer({false});
    EXPECT_EQ(split(by_count(source(), "2")), CommandOutcome::stopped);
    EXPECT_EQ(prompter.texts(), std::vector<std::string>{messages::small_pieces});
    // Every box of the split, questions too, has this caption and the information icon.
    EXPECT_EQ(prompter.boxes()[0].caption, "提示：");
    EXPECT_EQ(prompter.boxes()[0].icon, MessageIcon::information);
    EXPECT_FALSE(fs::exists(manifest()));
    EXPECT_TRUE(piece_sizes().empty());
}

TEST_F(SplitTest, ManifestRecordsHeaderAndPiecePaths) {
    write_file(source(), random_bytes(3000));
    // The only box shown is split_done, so this No is the answer to that box's folder question.
    prompter.answer({false});  // don't open the folder
    EXPECT_EQ(split(by_count(source(), "2")), CommandOutcome::completed);

    const auto written = PieceManifest::load(manifest());
    EXPECT_EQ(written.piece_count(), 2);
    EXPECT_EQ(written.source_path(), source());
    EXPECT_FALSE(written.enciphered());
    // The enciphered flag is stored as a fixed text value, read back here as false.
    EXPECT_EQ(written.value(enciphered_key), "假");
    EXPECT_EQ(written.piece_path(1), dir.file("report_1.doc"));
    EXPECT_EQ(written.piece_path(2), dir.file("report_2.doc"));
    // A piece number above the count has no path, read back as empty text.
    EXPECT_EQ(written.piece_path(3), "");
    EXPECT_EQ(prompter.texts(), std::vector<std::string>{messages::split_done});
}

// The expected manifest is built with profile_write one key at a time, in this order: count,
// source, enciphered flag, then path, size and hash for each piece, then whole size and whole
// hash. Equal bytes therefore pin the manifest's key order, section name and value encoding.
TEST_F(SplitTest, ManifestIsTheFileKeyByKeyWritingWouldGive) {
    write_file(source(), random_bytes(3000));
    prompter.answer({false});
    options.options().encrypt_pieces = true;
    split(by_count(source(), "2"));

    const std::string expected_path = dir.file("expected.qorvani");
    const auto put = [&](std::string_view key, const std::string& value) {
        // Section and key names go in as GBK text and values through encode_manifest_value, as the
        // split must store them.
        ASSERT_TRUE(profile_write(expected_path, gbk(manifest_section), gbk(key),
                                  encode_manifest_value(value)));
    };
    put(count_key, "2");
    put(source_key, source());
    put(enciphered_key, "真");
    for (int n = 1; n <= 2; ++n) {
        const std::string piece = read_file(dir.file("report_" + std::to_string(n) + ".doc"));
        put(piece_key(n), dir.file("report_" + std::to_string(n) + ".doc"));
        // Piece sizes and xxh128 hashes are taken from the stored piece bytes, which here are
        // parts of the enciphered image.
        put(piece_size_key(n), std::to_string(piece.size()));
        put(piece_hash_key(n), xxh128_of(piece));
    }
    const std::string plain = read_file(source());
    // The whole size and SHA-256 describe the plain source, 3000 bytes, not the enciphered image.
    put(whole_size_key, "3000");
    put(whole_hash_key, sha256_of(plain));
    EXPECT_EQ(read_file(manifest()), read_file(expected_path));
    // Values never stand in plain text.
    EXPECT_EQ(read_file(manifest()).find("report"), std::string::npos);
}

// report.txt and report.doc share the manifest path report.qorvani, so the second split writes
// over a manifest holding ten piece keys.
TEST_F(SplitTest, EverySplitStartsAFreshManifest) {
    // An earlier split of report.txt left ten piece keys.
    write_file(dir.file("report.txt"), random_bytes(20000));
    prompter.answer_always(false);
    split(by_count(dir.file("report.txt"), "10"));
    ASSERT_EQ(PieceManifest::load(manifest()).piece_path(10), dir.file("report_10.txt"));

    // With piece paths switched off, a manifest updated in place would still show report_N.txt
    // paths; every one must read empty.
    options.options().write_piece_paths = false;
    write_file(source(), random_bytes(3000));
    split(by_count(source(), "2"));
    const auto written = PieceManifest::load(manifest());
    EXPECT_EQ(written.piece_count(), 2);
    EXPECT_EQ(written.source_path(), source());
    for (int n = 1; n <= 10; ++n) {
        EXPECT_EQ(written.piece_path(n), "") << n;
    }
}

TEST_F(SplitTest, SaveDirectoryIsUsedExactlyAsGiven) {
    fs::create_directory(dir.file("out"));
    write_file(source(), random_bytes(3000));
    prompter.answer_always(false);
    SplitRequest request = by_count(source(), "2");
    // The save directory is used as a prefix to the piece name, with no separator added, so "out"
    // gives dir/outreport_1.doc.
    request.save_directory = dir.file("out");  // no trailing "/"
    split(request);
    EXPECT_TRUE(fs::exists(dir.file("outreport_1.doc")));
    EXPECT_TRUE(fs::exists(dir.file("outreport_2.doc")));

    request.save_directory = dir.file("out/");
    split(request);
    EXPECT_TRUE(fs::exists(dir.file("out/report_2.doc")));
}

TEST_F(SplitTest, PieceNamesOfSourcesWithoutExtension) {
    write_file(dir.file("README"), random_bytes(3000));
    prompter.answer_always(false);
    split(by_count(dir.file("README"), "2"));
    // A source without an extension gets pieces README_1, README_2 and the manifest
    // README.qorvani.
    EXPECT_TRUE(fs::exists(dir.file("README_1")));
    EXPECT_TRUE(fs::exists(dir.file("README_2")));
    EXPECT_TRUE(fs::exists(dir.file("README.qorvani")));
}

TEST_F(SplitTest, PiecesReplaceFilesOfTheSameName) {
    // A 9000-byte report_1.doc that already exists is replaced, so only the 1500-byte halves are
    // seen.
    write_file(dir.file("report_1.doc"), random_bytes(9000, 7));
    write_file(source(), random_bytes(3000));
    prompter.answer_always(false);
    split(by_count(source(), "2"));
    EXPECT_EQ(piece_sizes(), (std::vector<std::int64_t>{1500, 1500}));
}

TEST_F(SplitTest, KeywordSplitLeavesTheKeywordOut) {
    write_file(source(), "aXbXXd");
    // Yes to the small-piece question, which a keyword split raises here; No to the folder
    // question in the done box.
    prompter.answer({true, false});
    SplitRequest request = by_count(source(), "");
    request.mode = SplitMode::by_keyword;
    request.keyword = "X";
    EXPECT_EQ(split(request), CommandOutcome::completed);
    // Each "X" ends a piece and is left out: "aXbXXd" gives "a", "b", "" and "d". The two adjacent
    // keywords yield an empty piece.
    EXPECT_EQ(piece_sizes(), (std::vector<std::int64_t>{1, 1, 0, 1}));
    EXPECT_EQ(joined_pieces(), "abd");
    EXPECT_EQ(prompter.texts(),
              (std::vector<std::string>{messages::small_pieces, messages::split_done}));
}

TEST_F(SplitTest, KeywordSplitWithCipherSearchesTheEncipheredImage) {
    const std::string content = random_bytes(5000, 3);
    write_file(source(), content);
    const ByteBuffer image = encrypt_image(
        std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()),
        image_password);
    // A keyword that occurs in the enciphered image: two of its bytes.
    const std::string keyword(reinterpret_cast<const char*>(image.data()) + 100, 3);
    options.options().encrypt_pieces = true;
    prompter.answer_always(false);
    // The first scripted answer, Yes, lets the small-piece question pass; every later question
    // falls back to No.
    prompter.answer({true});
    SplitRequest request = by_count(source(), "");
    request.mode = SplitMode::by_keyword;
    request.keyword = keyword;
    EXPECT_EQ(split(request), CommandOutcome::completed);
    EXPECT_GE(piece_sizes().size(), 2u);
    // The first piece ends where the keyword starts in the image, offset 100.
    EXPECT_EQ(static_cast<std::size_t>(piece_sizes()[0]), 100u);
}

TEST_F(SplitTest, AfterTheSplit) {
    struct Case {
        bool delete_after;
        bool open_folder;
        AfterTaskAction action;
        int ends;
        int power_offs;
    };
    // The rows cover delete plus folder plus close, delete plus power off, and none of these; the
    // counts show that each action happens once or not at all.
    const Case cases[] = {
        {false, false, AfterTaskAction::none, 0, 0},
        {true, true, AfterTaskAction::close_program, 1, 0},
        {true, false, AfterTaskAction::power_off, 0, 1},
    };
    fs::create_directory(dir.file("out"));
    for (const Case& c : cases) {
        write_file(source(), random_bytes(3000));
        RecordingDesktop fresh_desktop;
        // A fresh desktop per row, so trashed, explored and the counters hold only this row's
        // effects.
        desktop = fresh_desktop;
        options.options().delete_after_split = c.delete_after;
        options.options().after_task = c.action;
        prompter.answer({c.open_folder});
        SplitRequest request = by_count(source(), "2");
        request.save_directory = dir.file("out/");
        EXPECT_EQ(split(request), CommandOutcome::completed);
        // Deleting after the split sends the source to the desktop's trash, and nothing else.
        EXPECT_EQ(desktop.trashed,
                  c.delete_after ? std::vector<std::string>{source()} : std::vector<std::string>{});
        // The source's folder, not the save directory.
        EXPECT_EQ(desktop.explored, c.open_folder ? std::vector<std::string>{dir.path()}
                                                  : std::vector<std::string>{});
        EXPECT_EQ(desktop.program_ends, c.ends);
        EXPECT_EQ(desktop.power_offs, c.power_offs);
    }
}

// The options are read once, as the split begins: marks flipped while it runs change
// nothing of it, so its room check, its pieces and its manifest agree.
TEST_F(SplitTest, OptionsFlippedWhileASplitRunsChangeNothingOfIt) {
    write_file(source(), random_bytes(3000));
    prompter.answer_always(false);
    // The observer changes the shared options as soon as piece 2 is reported, after the split has
    // already started.
    struct FlipAtPieceTwo : ProgressObserver {
        explicit FlipAtPieceTwo(AppOptions& flipped) : options(flipped) {}
        void report(const ProgressReport& progress) override {
            if (progress.piece == 2) {
                options.write_piece_paths = false;
                options.recovery_pieces = 2;
                options.delete_after_split = true;
                options.after_task = AfterTaskAction::power_off;
            }
        }
        AppOptions& options;
    } observer(options.options());
    // The seventh slot of the context is the cancel token, absent here, so nothing can cancel.
    EXPECT_EQ(split_file(by_count(source(), "2"),
                         {prompter, files, desktop, options, backup, &observer, nullptr}),
              CommandOutcome::completed);
    const auto written = PieceManifest::load(manifest());
    // Piece paths are still written, no recovery piece appears, the source is not trashed and the
    // power stays on: all as the options stood at the start.
    EXPECT_EQ(written.piece_path(1), dir.file("report_1.doc"));
    EXPECT_EQ(written.piece_path(2), dir.file("report_2.doc"));
    EXPECT_FALSE(fs::exists(dir.file("report_r1.qrec")));
    EXPECT_TRUE(desktop.trashed.empty());
    EXPECT_EQ(desktop.power_offs, 0);
}

// Both rows stop, one at the count check and one at a No to the small-piece question; a backup
// holding the source bytes must exist after each.
TEST_F(SplitTest, BackupIsMadeBeforeEveryCheck) {
    options.options().backup_before_split = true;
    struct Case {
        std::string count;
        std::string stop;
    };
    for (const Case& c : {Case{"11", messages::count_wrong}, Case{"2", messages::small_pieces}}) {
        write_file(source(), "0123456789");
        // Removed before each row so the file found afterwards can only come from this row's
        // split.
        fs::remove(dir.file("report.bak"));
        ScriptedPrompter fresh;
        prompter = fresh;
        prompter.answer_always(false);
        split(by_count(source(), c.count));
        EXPECT_EQ(prompter.last_text(), c.stop);
        EXPECT_EQ(read_file(dir.file("report.bak")), "0123456789") << c.count;
        EXPECT_TRUE(backup.restore_enabled());
    }
}

// A source that is its own manifest path would be emptied by the manifest.
TEST_F(SplitTest, ManifestSourceIsRefusedAndKept) {
    // Splitting old.qorvani would put the manifest at old.qorvani itself; the split must stop
    // before creating old_1.qorvani.
    const std::string own = dir.file("old.qorvani");
    const std::string content = random_bytes(3000);
    write_file(own, content);
    prompter.answer_always(true);
    EXPECT_EQ(split(by_count(own, "2")), CommandOutcome::stopped);
    EXPECT_EQ(prompter.last_text(), messages::manifest_is_source);
    EXPECT_EQ(read_file(own), content);
    EXPECT_FALSE(fs::exists(dir.file("old_1.qorvani")));
}

TEST_F(SplitTest, PiecePathThatNamesTheSourceIsRefused) {
    // The save directory reaches the source through a link named like a piece.
    const std::string content = random_bytes(3000);
    write_file(source(), content);
    fs::create_directory(dir.file("out"));
    // out/report_1.doc is a symlink to the source, so writing piece 1 through it would empty the
    // source; the split stops and the bytes stay.
    fs::create_symlink(source(), dir.file("out/report_1.doc"));
    prompter.answer_always(true);
    SplitRequest request = by_count(source(), "2");
    request.save_directory = dir.file("out/");
    EXPECT_EQ(split(request), CommandOutcome::stopped);
    EXPECT_EQ(read_file(source()), content);
}

// A split that fails once it writes leaves the folder as it was: no piece, no recovery
// piece, no manifest (an earlier one stays whole), no backup of its own; the source stays.
TEST_F(SplitTest, WriteFailuresStopTheSplit) {
    struct Case {
        const char* name;
        std::function<void(FaultyFileSystem&)> fault;
        std::string message;
        int recovery = 0;
    };
    const std::string piece_2 = dir.file("report_2.doc");
    const std::string recovery_2 = dir.file("report_r2.qrec");
    // Each row breaks a different step: a piece written, created, closed or synced; the manifest
    // staged, written or published; a recovery piece; or a read of the source. Piece failures name
    // the failed path in the box. Any manifest failure gives manifest_write_failed, and a source
    // that can't be read gives read_failed.
    const Case cases[] = {
        {"disk full in piece 2",
         [](FaultyFileSystem& f) { f.fail_write_after_bytes("report_2.doc", 100); },
         messages::piece_write_head + piece_2 + messages::piece_write_tail},
        {"piece 2 can't be created", [](FaultyFileSystem& f) { f.fail_create_for("report_2"); },
         messages::piece_write_head + piece_2 + messages::piece_write_tail},
        {"piece 2 fails to close", [](FaultyFileSystem& f) { f.fail_finish_for("report_2"); },
         messages::piece_write_head + piece_2 + messages::piece_write_tail},
        {"the pieces can't be made durable", [](FaultyFileSystem& f) { f.fail_sync_for("/"); },
         messages::piece_write_head + piece_2 + messages::piece_write_tail},
        {"manifest can't be created", [](FaultyFileSystem& f) { f.fail_stage_for(".qorvani"); },
         messages::manifest_write_failed},
        {"manifest full after its header",
         [](FaultyFileSystem& f) { f.fail_write_after_bytes(".qorvani", 90); },
         messages::manifest_write_failed},
        {"manifest can't be named", [](FaultyFileSystem& f) { f.fail_publish_for(".qorvani"); },
         messages::manifest_write_failed},
        {"disk full at the last recovery piece",
         [](FaultyFileSystem& f) { f.fail_write_after_bytes("report_r2.qrec", 10); },
         messages::piece_write_head + recovery_2 + messages::piece_write_tail, 2},
        {"source unreadable while ciphering",
         [](FaultyFileSystem& f) { f.fail_read_for("report.doc"); }, messages::read_failed},
        {"source unreadable while copying",
         [](FaultyFileSystem& f) { f.fail_read_for("report.doc"); }, messages::read_failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is emptied per row, so the listing at the end holds only what this row left.
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            fs::remove_all(entry.path());
        }
        FaultyFileSystem faulty;
        c.fault(faulty);
        RecordingDesktop recording;
        ScriptedPrompter boxes;
        boxes.answer_always(true);
        AppOptions all = quiet_options();
        // Deleting, backing up and powering off are all switched on, so a failure that still ran
        // any of them would show in trashed, power_offs or a leftover report.bak.
        all.delete_after_split = true;
        all.backup_before_split = true;
        all.recovery_pieces = c.recovery;
        // Only the "ciphering" row enciphers, so the two unreadable-source rows differ in nothing
        // but whether the read happens while building the image.
        all.encrypt_pieces = std::string(c.name).find("cipher") != std::string::npos;
        all.after_task = AfterTaskAction::power_off;
        FixedOptions fixed(all);
        // The backup runs on the faulty file system and the row's own boxes, like the rest of the
        // split.
        SourceBackup own_backup(faulty, boxes);
        const std::string content = random_bytes(3000);
        write_file(source(), content);
        write_file(dir.file("report.qorvani"), "an earlier manifest");
        SplitRequest request = by_count(source(), "2");
        EXPECT_EQ(split_file(request, {boxes, faulty, recording, fixed, own_backup}),
                  CommandOutcome::stopped);
        EXPECT_EQ(boxes.last_text(), c.message);
        EXPECT_TRUE(recording.trashed.empty());
        EXPECT_EQ(recording.power_offs, 0);
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            left.push_back(entry.path().filename().string());
        }
        std::sort(left.begin(), left.end());
        // Only the source and the earlier manifest may remain: no piece, no recovery piece, no new
        // manifest and no report.bak.
        EXPECT_EQ(left, (std::vector<std::string>{"report.doc", "report.qorvani"}));
        EXPECT_EQ(read_file(source()), content);
        EXPECT_EQ(read_file(dir.file("report.qorvani")), "an earlier manifest");
        // Restore is switched off because the backup was removed with the failed split.
        EXPECT_FALSE(own_backup.restore_enabled());
    }
}

TEST_F(SplitTest, PiecesAndManifestAreAsPrivateAsTheSource) {
    write_file(source(), random_bytes(3000));
    // The source is readable and writable by its owner only, 0600.
    fs::permissions(source(), fs::perms::owner_read | fs::perms::owner_write);
    // An older report_2.doc with default permissions is replaced; it must end as private as the
    // source, not keep its old mode.
    write_file(dir.file("report_2.doc"), "an older, readable file");
    prompter.answer_always(false);
    ASSERT_EQ(split(by_count(source(), "2")), CommandOutcome::completed);
    // The permission check masks out type bits and expects exactly owner read and write on both
    // pieces and the manifest.
    for (const auto& name : {"report_1.doc", "report_2.doc", "report.qorvani"}) {
        EXPECT_EQ(fs::status(dir.file(name)).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write)
            << name;
    }
}

// A split that can't write its first piece leaves the manifest of an earlier split,
// whose pieces may still wait to be merged, as it was.
TEST_F(SplitTest, ASplitThatCantWriteLeavesAnEarlierManifest) {
    write_file(source(), random_bytes(3000));
    write_file(manifest(), "earlier manifest");
    prompter.answer_always(true);
    SplitRequest request = by_count(source(), "2");
    // missing/ does not exist, so creating piece 1 fails, and the box names the full piece path.
    request.save_directory = dir.file("missing/");
    EXPECT_EQ(split(request), CommandOutcome::stopped);
    EXPECT_EQ(prompter.last_text(), messages::piece_write_head + dir.file("missing/report_1.doc") +
                                        messages::piece_write_tail);
    EXPECT_EQ(read_file(manifest()), "earlier manifest");
}

// The enciphered image's length field is signed 32-bit: from 2 GiB on, the cipher is
// refused after the backup and before anything is written.
TEST_F(SplitTest, EncipheredSourcesOfTwoGibibytesOrMoreAreRefused) {
    // Sizes are 2^31, the first that doesn't fit a signed 32-bit field, and 2^32 + 10, whose low
    // 32 bits are only 10.
    const std::int64_t sizes[] = {std::int64_t{1} << 31, (std::int64_t{1} << 32) + 10};
    options.options().encrypt_pieces = true;
    options.options().backup_before_split = true;
    for (const std::int64_t size : sizes) {
        write_file(source(), "");
        // truncate extends the empty file to the size without writing data, so the large sources
        // cost no real disk space.
        ASSERT_EQ(truncate(source().c_str(), size), 0);  // sparse
        fs::remove(dir.file("report.bak"));
        ScriptedPrompter fresh;
        prompter = fresh;
        EXPECT_EQ(split(by_count(source(), "2")), CommandOutcome::stopped);
        EXPECT_EQ(prompter.texts(), std::vector<std::string>{messages::cipher_too_large}) << size;
        // The backup is made before the size refusal, and neither a manifest nor a piece follows
        // it.
        EXPECT_TRUE(fs::exists(dir.file("report.bak")));
        EXPECT_FALSE(fs::exists(manifest()));
        EXPECT_FALSE(fs::exists(dir.file("report_1.doc")));
    }
}

// The backup is the command's own: a cancel or a failure once writing began removes
// it; a split stopped by its checks or by a No keeps it, as it keeps the source.
TEST_F(SplitTest, TheBackupGoesWithACancelAndStaysAfterACheckOrANo) {
    // The first writing_piece report with a piece number above 1 cancels the split, after at least
    // one piece has started.
    struct CancelWhileWriting : ProgressObserver {
        CancelToken token;
        void report(const ProgressReport& progress) override {
            if (progress.step == ProgressStep::writing_piece && progress.piece > 1) {
                token.cancel();
            }
        }
    };
    struct Case {
        const char* name;
        std::string count;
        bool answer;  // to the small-piece question
        CommandOutcome outcome;
        bool backup_left;
    };
    // Only the cancel removes the backup. The count check ("0") and the No keep it, as the test's
    // lead comment requires.
    const Case cases[] = {
        {"cancelled while writing", "3", true, CommandOutcome::cancelled, false},
        {"stopped by the count check", "0", true, CommandOutcome::stopped, true},
        {"No to the small-piece question", "3", false, CommandOutcome::stopped, true},
    };
    options.options().backup_before_split = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The two row sizes differ on purpose. 3 MiB in 3 pieces gives 1 MiB pieces, which raise
        // no small-piece question, so the cancel row reaches writing. 3000 bytes in 3 pieces are
        // small enough to raise the question, so the No row can answer it.
        const std::string content = random_bytes(c.answer ? (3u << 20) : 3000);
        write_file(source(), content);
        CancelWhileWriting observer;
        ScriptedPrompter boxes;
        boxes.answer_always(c.answer);
        SourceBackup own_backup(files, boxes);
        SplitRequest request = by_count(source(), c.count);
        // The observer is both the progress listener and the owner of the token the split checks
        // for a cancel.
        EngineContext cancellable{boxes,      files,     desktop,        options,
                                  own_backup, &observer, &observer.token};
        EXPECT_EQ(split_file(request, cancellable), c.outcome);
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            left.push_back(entry.path().filename().string());
        }
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, c.backup_left ? (std::vector<std::string>{"report.bak", "report.doc"})
                                      : std::vector<std::string>{"report.doc"});
        EXPECT_EQ(read_file(source()), content);
        EXPECT_EQ(own_backup.restore_enabled(), c.backup_left);
        // Removed so the next row's listing starts without this row's backup.
        fs::remove(dir.file("report.bak"));
    }
}

// No split writes a manifest a merge would refuse to read: refused before anything is
// written, the question about small pieces included.
TEST_F(SplitTest, ASplitWhoseManifestWouldPassItsLimitIsRefused) {
    write_file(source(), random_bytes(300000));
    prompter.answer_always(true);
    // 300000 one-byte pieces would push the manifest past its limit, so the split stops with
    // count_wrong before asking about small pieces.
    EXPECT_EQ(split(by_count(source(), "300000")), CommandOutcome::stopped);
    EXPECT_EQ(prompter.texts(), std::vector<std::string>{messages::count_wrong});
    // One entry, the source: no backup, piece or manifest was written.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    // Well below it, the same file splits.
    prompter = ScriptedPrompter();
    prompter.answer_always(false);
    // 3000 pieces of 100 bytes pass the limit and reach the small-piece question, which is
    // answered No.
    EXPECT_EQ(split(by_count(source(), "3000")), CommandOutcome::stopped);
    EXPECT_EQ(prompter.texts(), std::vector<std::string>{messages::small_pieces});
}

}  // namespace
}  // namespace sundrel::testing

namespace sundrel::testing {
namespace {

// Records every report and cancels at the first one that matches, if any.
class WatchedSplit : public ProgressObserver {
  public:
    // Every report is kept in order, and a cancel_when that returns true cancels the token; with
    // no cancel_when set, nothing is cancelled.
    void report(const ProgressReport& progress) override {
        reports.push_back(progress);
        // cancel_when is tested first because an empty std::function would throw if called.
        if (cancel_when && cancel_when(progress)) {
            token.cancel();
        }
    }
    std::vector<ProgressReport> reports;
    std::function<bool(const ProgressReport&)> cancel_when;
    CancelToken token;
};

class BackupProgressTest : public EngineTest {
  protected:
    std::string source() { return dir.file("film.mkv"); }
};

// The backup is the first part of the split's one percentage: it never goes down, and
// a cancel while the copy runs leaves neither a backup nor anything else.
TEST_F(BackupProgressTest, TheBackupCountsInTheProgressAndCanBeCancelled) {
    // 20 MiB of source bytes; the backup copy is counted in the same progress as the pieces.
    const std::string content = random_bytes(20u << 20, 4);  // three stretches of copy
    options.options().backup_before_split = true;
    // Runs once to completion and once cancelled during the backup copy, each time in an emptied
    // folder.
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel);
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            fs::remove(entry.path());
        }
        write_file(source(), content);
        SourceBackup own(files, prompter);
        WatchedSplit watch;
        if (cancel) {
            // Cancels at the first backup report that shows bytes copied, that is, while the copy
            // is still running.
            watch.cancel_when = [](const ProgressReport& progress) {
                return progress.step == ProgressStep::backup && progress.done > 0;
            };
        }
        ScriptedPrompter boxes;
        boxes.answer_always(false);
        SplitRequest request = by_count(source(), "2");
        const CommandOutcome outcome =
            split_file(request, {boxes, files, desktop, options, own, &watch, &watch.token});
        ASSERT_FALSE(watch.reports.empty());
        EXPECT_EQ(watch.reports.front().step, ProgressStep::backup);
        // Each report's done / total must be at least the previous one, so the shared percentage
        // never goes back.
        double last = 0;
        for (const ProgressReport& report : watch.reports) {
            ASSERT_GT(report.total, 0);
            const double share =
                static_cast<double>(report.done) / static_cast<double>(report.total);
            EXPECT_GE(share, last);
            last = share;
        }
        if (cancel) {
            EXPECT_EQ(outcome, CommandOutcome::cancelled);
            // A cancel shows no box, and the folder holds only the source: the partial backup is
            // gone.
            EXPECT_TRUE(boxes.boxes().empty());
            EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
                      1);  // the source alone
        } else {
            EXPECT_EQ(outcome, CommandOutcome::completed);
            EXPECT_EQ(last, 1.0);
            EXPECT_TRUE(read_file(dir.file("film.bak")) == content);
            // The backup's share came first: half the bytes before any piece.
            const auto first_piece = std::find_if(
                watch.reports.begin(), watch.reports.end(), [](const ProgressReport& report) {
                    return report.step == ProgressStep::writing_piece;
                });
            ASSERT_NE(first_piece, watch.reports.end());
            // At the first piece report done is exactly half of total, so the whole backup copy
            // came before any piece.
            EXPECT_EQ(first_piece->done * 2, first_piece->total);
        }
    }
}

// The recovery pieces come after the pieces in the same percentage: it never goes back
// to the start, whatever the mode.
TEST_F(BackupProgressTest, TheRecoveryStepContinuesThePercentage) {
    // The marker "KEY" sits after 3 MiB of random bytes, so the keyword mode has a split point;
    // the count and size modes split the same 4 MiB source.
    const std::string content = random_bytes(3u << 20, 5) + "KEY" + random_bytes(1u << 20, 6);
    options.options().recovery_pieces = 2;
    for (const std::int32_t mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            fs::remove(entry.path());
        }
        write_file(source(), content);
        WatchedSplit watch;
        ScriptedPrompter boxes;
        if (mode == 2) {
            // Queued before answer_always, so this Yes is the first answer given.
            boxes.answer({true});  // a keyword split always asks about small pieces
        }
        boxes.answer_always(false);
        SplitRequest request = by_count(source(), "3");
        request.mode = split_mode_at(mode);
        // With the request's default unit, "1024" is taken as 1024 KB, giving 1 MiB pieces in mode
        // 1.
        request.size_text = "1024";  // KB
        request.keyword = "KEY";
        ASSERT_EQ(split_file(request, {boxes, files, desktop, options, backup, &watch, nullptr}),
                  CommandOutcome::completed);
        double last = 0;
        bool recovering = false;
        for (const ProgressReport& report : watch.reports) {
            ASSERT_GT(report.total, 0);
            const double share =
                static_cast<double>(report.done) / static_cast<double>(report.total);
            EXPECT_GE(share, last);
            last = share;
            // Two recovery pieces are configured, so some report in every mode must be of the
            // recovering step.
            recovering = recovering || report.step == ProgressStep::recovering;
        }
        EXPECT_TRUE(recovering);
        // The last report reaches exactly 100%, with the recovery pieces counted inside the same
        // total.
        EXPECT_EQ(last, 1.0);
    }
}

}  // namespace
}  // namespace sundrel::testing
