// What a split leaves for recipients without this program: the numbered names, the
// sha256sum file and the join scripts' text, and the refusal for enciphered pieces.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/base/messages.h"
#include "engine/commands/split_request.h"
#include "engine/manifest/join_scripts.h"
#include "engine/manifest/naming.h"
#include "engine/manifest/sums_file.h"
#include "tests/engine/engine_fixture.h"

namespace sundrel::testing {
namespace {

// Numbered names add the piece number to the full source name, zero-padded to the width
// numbered_digits gives for the count: three digits up to 999 pieces, four at 1000 and five at
// 20000. Every name in one set therefore has the same width.
TEST(PieceNames, NumberedStyleKeepsOneWidthPerSet) {
    struct Case {
        std::int64_t n;
        std::int64_t count;
        const char* expected;
    };
    const Case cases[] = {
        {1, 2, "/d/film.mkv.001"},        {12, 12, "/d/film.mkv.012"},
        {999, 999, "/d/film.mkv.999"},    {1, 1000, "/d/film.mkv.0001"},
        {1000, 1000, "/d/film.mkv.1000"}, {7, 20000, "/d/film.mkv.00007"},
    };
    for (const Case& c : cases) {
        // Only the source's file name is used; the first argument supplies the folder.
        EXPECT_EQ(piece_path_of("/d/", "/src/film.mkv", c.n, PieceNameStyle::numbered,
                                numbered_digits(c.count)),
                  c.expected)
            << c.n << " of " << c.count;
    }
    // Recorded as piece 1's number, and read back; anything else is no style.
    for (const std::int64_t count : {2, 999, 1000, 123456}) {
        // numbered_style_value writes piece 1's number at a width, and numbered_style_digits reads
        // the width back. The width for each count must survive the round trip.
        const std::size_t digits = numbered_digits(count);
        EXPECT_EQ(numbered_style_digits(numbered_style_value(digits)), digits) << count;
    }
    EXPECT_EQ(numbered_style_value(3), "001");
    // Each of these reads back as 0, meaning no numbered style: empty, unpadded, a number other
    // than 1, letters, hex and an eleven-digit value.
    for (const char* value : {"", "1", "01", "002", "0010", "abc", "00000000001", "0x1"}) {
        EXPECT_EQ(numbered_style_digits(value), 0u) << value;
    }
    // The default style is unchanged.
    EXPECT_EQ(piece_path_of("/d/", "/src/film.mkv", 3), "/d/film_3.mkv");
}

// A two-piece set whose sizes add up to the whole (1024 + 17 = 1041), with a space and a percent
// sign in the target name.
RecipientSet golden_set() {
    RecipientSet set;
    set.target_name = "holiday 100%.mkv";
    set.pieces = {
        {"holiday 100%.mkv.001",
         {1024, "a3c0a4e8d6d0f3e1a0b5a2f0c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f6"}},
        {"holiday 100%.mkv.002",
         {17, "0f1e2d3c4b5a69788796a5b4c3d2e1f00112233445566778899aabbccddeeff0"}},
    };
    set.whole = FileCheck{1041, "5d41402abc4b2a76b9719d911017c592aaaaaaaabbbbbbbbccccccccdddddddd"};
    return set;
}

TEST(JoinScripts, CmdTextMatchesGoldenFile) {
    const std::string golden = read_file(std::string(SUNDREL_ENGINE_TEST_DATA) + "/join.cmd");
    // The cmd text must equal the golden file byte for byte.
    EXPECT_EQ(join_cmd_text(golden_set()), golden);
}

TEST(JoinScripts, SumsTextIsSha256sumFormat) {
    RecipientSet set = golden_set();
    // Gives piece two a name holding a backslash and a newline.
    set.pieces[1].name = "odd\\name\n.002";
    const std::string text = sums_text(set);
    EXPECT_EQ(text,
              "a3c0a4e8d6d0f3e1a0b5a2f0c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f6  holiday "
              "100%.mkv.001\n"
              "\\0f1e2d3c4b5a69788796a5b4c3d2e1f00112233445566778899aabbccddeeff0  "
              "odd\\\\name\\n.002\n"
              "5d41402abc4b2a76b9719d911017c592aaaaaaaabbbbbbbbccccccccdddddddd  holiday "
              "100%.mkv\n");
    // Without a whole-file check, no line names the target file.
    set.whole.reset();
    EXPECT_EQ(sums_text(set).find("holiday 100%.mkv\n"), std::string::npos);
}

class RecipientSplitTest : public EngineTest {};

TEST_F(RecipientSplitTest, JoinScriptsAreRefusedForEncipheredPiecesBeforeAnythingIsWritten) {
    write_file(dir.file("f.bin"), random_bytes(5000));
    options.options().encrypt_pieces = true;
    options.options().write_join_scripts = true;
    // Asking for enciphered pieces together with join scripts stops the split and shows the
    // enciphered message.
    EXPECT_EQ(split(by_count(dir.file("f.bin"), "2")), CommandOutcome::stopped);
    EXPECT_EQ(prompter.last_text(), messages::join_script_enciphered);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ++entries;
    }
    // Only the source is in the folder, so the refusal came before any piece, manifest or script
    // was written.
    EXPECT_EQ(entries, 1u);
}

TEST_F(RecipientSplitTest, EncipheredSumsNameOnlyThePieces) {
    const std::string content = random_bytes(5000);
    write_file(dir.file("f.bin"), content);
    options.options().encrypt_pieces = true;
    options.options().write_sums = true;
    options.options().numbered_pieces = true;
    // Every question the split asks is answered no.
    prompter.answer_always(false);
    EXPECT_EQ(split(by_count(dir.file("f.bin"), "2")), CommandOutcome::completed);
    const std::string sums = read_file(dir.file("f.bin.sha256"));
    // With enciphered pieces the sums file lists only the two pieces and has no line for the whole
    // file. Its hashes are of the piece bytes as written.
    EXPECT_EQ(sums, sha256_of(read_file(dir.file("f.bin.001"))) + "  f.bin.001\n" +
                        sha256_of(read_file(dir.file("f.bin.002"))) + "  f.bin.002\n");
}

TEST_F(RecipientSplitTest, NumberedSetMergesWithoutPiecePaths) {
    const std::string content = random_bytes(300000, 4);
    write_file(dir.file("f.bin"), content);
    options.options().numbered_pieces = true;
    // Piece paths are not recorded in the manifest, so the merge must find the pieces by their
    // numbered names beside it.
    options.options().write_piece_paths = false;
    prompter.answer_always(false);
    ASSERT_EQ(split(by_count(dir.file("f.bin"), "3")), CommandOutcome::completed);
    ASSERT_TRUE(std::filesystem::exists(dir.file("f.bin.003")));
    // The source is removed so the merge writes it anew instead of meeting an existing file.
    std::filesystem::remove(dir.file("f.bin"));
    EXPECT_EQ(merge(manifest_path_of(dir.file("f.bin"))), CommandOutcome::completed);
    EXPECT_EQ(read_file(dir.file("f.bin")), content);
    // A completed merge leaves no piece behind; checking the first one shows this.
    EXPECT_FALSE(std::filesystem::exists(dir.file("f.bin.001")));
}

}  // namespace
}  // namespace sundrel::testing
