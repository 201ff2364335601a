// A set written without a manifest, opened in the window by one of its pieces.
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "app/input_check.h"
#include "app/window_settings.h"
#include "engine/base/digest.h"
#include "engine/base/foreign_messages.h"
#include "engine/base/messages.h"
#include "tests/app/window_fixture.h"
#include "tests/support/file_bits.h"

namespace sundrel::testing {
namespace {

// Four pieces, movie.avi.001 to movie.avi.004, of 10000 random bytes, with no manifest beside
// them.
class ForeignSetWindowTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        load_settings(window());
        content = random_bytes(10000, 11);
        // Piece n holds the bytes from n*3000 on. substr stops at the string's end, so piece 4
        // gets only 10000 - 9000 = 1000 bytes.
        for (int n = 0; n < 4; ++n) {
            write_file(piece(n), content.substr(static_cast<std::size_t>(n) * 3000, 3000));
        }
    }
    // n counts from zero, so piece(0) is the file named ".001".
    std::string piece(int n) const { return temp.file("movie.avi.00" + std::to_string(n + 1)); }

    void press_merge_on(const std::string& path) {
        window().set_file_path_text(path);
        input_check(window());
        ASSERT_TRUE(controls().merge_button->isEnabled());
        QTest::mouseClick(controls().merge_button, Qt::LeftButton);
        ASSERT_TRUE(command_ended());
    }

    std::string content;
};

TEST_F(ForeignSetWindowTest, FirstPieceOfNumberedVolumesJoinsAndAsksAboutThePieces) {
    // The single answer goes to the question about removing the pieces, which comes before
    // merge_done.
    prompter.answer({true});  // remove the pieces: without check data, to the trash
    press_merge_on(piece(0));
    EXPECT_TRUE(read_file(temp.file("movie.avi")) == content);
    EXPECT_EQ(prompter.texts(),
              (std::vector<std::string>{messages::remove_set_pieces, messages::merge_done}));
    EXPECT_EQ(desktop.trashed, (std::vector<std::string>{piece(0), piece(1), piece(2), piece(3)}));
    // The recording desktop only lists the trash requests, so the first piece is still on disk
    // after it shows up in `trashed`.
    EXPECT_TRUE(std::filesystem::exists(piece(0))) << "trashed, never deleted";
    EXPECT_FALSE(window().busy());
}

TEST_F(ForeignSetWindowTest, DamagedPieceAgainstSfvIsNamedAndNothingWritten) {
    // Builds an SFV file from the intact pieces: one line per piece, giving its name and its
    // CRC-32 in hex.
    std::string sfv;
    for (int n = 0; n < 4; ++n) {
        auto crc = make_digest(DigestKind::crc32);
        crc->update(bytes_of(read_file(piece(n))));
        sfv += "movie.avi.00" + std::to_string(n + 1) + " " + crc->finish_hex() + "\n";
    }
    write_file(temp.file("movie.sfv"), sfv);
    // Same length as before, so only the checksum can catch the damage to the third piece.
    write_file(piece(2), std::string(3000, 'x'));
    press_merge_on(piece(0));
    EXPECT_EQ(prompter.texts(), std::vector<std::string>{messages::piece_damaged_head + piece(2) +
                                                         messages::piece_damaged_tail});
    // The check fails before the merge starts, so no output file is made and no piece is trashed.
    EXPECT_FALSE(std::filesystem::exists(temp.file("movie.avi")));
    EXPECT_TRUE(desktop.trashed.empty());
}

// A whole file that isn't a numbered piece and has no manifest.
TEST_F(ForeignSetWindowTest, AFileOfNoSetDoesNotEnableMerge) {
    write_file(temp.file("movie.avi"), content);
    window().set_file_path_text(temp.file("movie.avi"));
    input_check(window());
    EXPECT_FALSE(controls().merge_button->isEnabled());
}

}  // namespace
}  // namespace sundrel::testing
