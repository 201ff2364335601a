/*
 * Tests joining piece sets written by other tools, and recognising their naming styles.
 * KnownAnswers pins each DigestKind to fixed values. names_of and check_file build piece names in
 * six styles and check files in seven formats, plus one unrelated to the set.
 * ForeignJoinTest::write_set then writes a set cut from one random whole file into a folder of its
 * own. The tests run join_foreign_set, recognise_set, is_foreign_piece and verify_foreign_set on
 * those folders and compare the joined bytes, the prompter's texts, and snapshots of the folder
 * taken before and after, which show that a refused join changes nothing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/digest.h"
#include "engine/base/foreign_messages.h"
#include "engine/base/messages.h"
#include "engine/commands/foreign_join.h"
#include "engine/commands/foreign_verify.h"
#include "engine/manifest/foreign_set.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/file_bits.h"

namespace sundrel::testing {
namespace {

// One-shot digest of a string in the lowercase hex that finish_hex returns; check_file builds
// every expected check line from it.
std::string digest_of(DigestKind kind, const std::string& bytes) {
    auto digest = make_digest(kind);
    digest->update(bytes_of(bytes));
    return digest->finish_hex();
}

// Values computed elsewhere (the CRC32 check value of the zip polynomial, and the
// standards' test vectors), so the library behind each kind is really that kind.
TEST(Digest, KnownAnswers) {
    struct Case {
        DigestKind kind;
        std::string input;
        std::string hex;
    };
    // The second crc32 case checks that a zero result still prints all eight hex digits.
    const Case cases[] = {
        {DigestKind::crc32, "123456789", "cbf43926"},
        {DigestKind::crc32, "", "00000000"},
        {DigestKind::md5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {DigestKind::sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {DigestKind::sha256, "abc",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {DigestKind::sha512, "abc",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23"
         "a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(digest_of(c.kind, c.input), c.hex) << digest_name(c.kind);
        // Fed in two parts, and reused after a finish.
        auto digest = make_digest(c.kind);
        // Splitting at size/2 feeds "abc" as "a" then "bc", and feeds the empty input as two
        // zero-length updates. The second finish below shows that finishing resets the state for
        // reuse.
        digest->update(bytes_of(c.input.substr(0, c.input.size() / 2)));
        digest->update(bytes_of(c.input.substr(c.input.size() / 2)));
        EXPECT_EQ(digest->finish_hex(), c.hex);
        digest->update(bytes_of(c.input));
        EXPECT_EQ(digest->finish_hex(), c.hex);
    }
}

// Piece-naming styles as names_of spells them; own is the film_N.mkv form the tests treat as this
// program's own pieces.
enum class Style { numbered, numbered_from_000, shell_letters, shell_default, shell_digits, own };
// Check-file formats for check_file; none writes nothing, and unrelated lists a file outside the
// set.
enum class Check { none, sfv, md5_pieces, sha256_whole, sha512_all, sha1_tags, crc, unrelated };

// Piece names in piece order, plus the name the joined file gets.
struct Names {
    std::vector<std::string> pieces;
    std::string target;
};

Names names_of(Style style, int count) {
    Names names;
    for (int n = 0; n < count; ++n) {
        // Two-letter suffix counting from "aa": n=0 gives "aa" and n=27 gives "bb".
        const std::string two =
            std::string(1, static_cast<char>('a' + n / 26)) + static_cast<char>('a' + n % 26);
        switch (style) {
            case Style::numbered:
                // Pads to three digits: n=0 gives film.mkv.001, and n=9 gives film.mkv.010.
                names.pieces.push_back("film.mkv." + std::string(n + 1 < 10 ? "00" : "0") +
                                       std::to_string(n + 1));
                break;
            case Style::numbered_from_000:
                // The fixed "00" gives three digits while n stays below 10, as in the 4-piece sets
                // written here: film.mkv.000 to film.mkv.003.
                names.pieces.push_back("film.mkv.00" + std::to_string(n));
                break;
            case Style::shell_letters:
                names.pieces.push_back("film.mkv." + two);
                break;
            case Style::shell_default:
                names.pieces.push_back("x" + two);
                break;
            case Style::shell_digits:
                names.pieces.push_back("film.mkv_0" + std::to_string(n));
                break;
            case Style::own:
                names.pieces.push_back("film_" + std::to_string(n + 1) + ".mkv");
                break;
        }
    }
    // Only the default shell style has no base name to strip, so its pieces xaa, xab… join into
    // "x".
    names.target = style == Style::shell_default ? "x" : "film.mkv";
    return names;
}

// The check file a tool would write for the pieces as `pieces` holds them.
std::pair<std::string, std::string> check_file(Check check, const Names& names,
                                               const std::vector<std::string>& pieces,
                                               const std::string& whole) {
    std::string text;
    switch (check) {
        case Check::none:
            // An empty name tells write_set to write no check file.
            return {};
        case Check::sfv:
            // SFV: a ';' comment line, then one line per piece with its name and uppercase CRC32,
            // each ending in CRLF.
            text = "; written by a checksum tool\r\n";
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                std::string crc = digest_of(DigestKind::crc32, pieces[i]);
                for (char& c : crc) {
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                }
                // names.pieces[i] must be the name of pieces[i], so both vectors stay in the same
                // piece order.
                text += names.pieces[i] + " " + crc + "\r\n";
            }
            return {"film.sfv", text};
        case Check::md5_pieces:
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                // md5sum layout: digest, two spaces, name; one line per piece and none for the
                // whole file.
                text += digest_of(DigestKind::md5, pieces[i]) + "  " + names.pieces[i] + "\n";
            }
            return {"MD5SUMS", text};
        case Check::sha256_whole:
            // One line for the whole file only, with the " *" binary marker; the pieces themselves
            // are not vouched for.
            return {"whole.sha256",
                    digest_of(DigestKind::sha256, whole) + " *" + names.target + "\n"};
        case Check::sha512_all:
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                // Piece names carry a "./" prefix, and a final line covers the whole file, so one
                // check file vouches for both.
                text += digest_of(DigestKind::sha512, pieces[i]) + "  ./" + names.pieces[i] + "\n";
            }
            text += digest_of(DigestKind::sha512, whole) + "  " + names.target + "\n";
            return {"set.sha512", text};
        case Check::sha1_tags:
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                // BSD tag layout, "SHA1 (name) = digest", with one line per piece.
                text += "SHA1 (" + names.pieces[i] +
                        ") = " + digest_of(DigestKind::sha1, pieces[i]) + "\n";
            }
            return {"tags.sha1", text};
        case Check::crc:
            // key=value lines giving the whole file's name, size and CRC32, with CRLF line ends.
            return {"film.crc", "filename=" + names.target +
                                    "\r\nsize=" + std::to_string(whole.size()) +
                                    "\r\ncrc32=" + digest_of(DigestKind::crc32, whole) + "\r\n"};
        case Check::unrelated:
            // Lists only other.bin, which is not in the set, so the join has to look past it.
            return {"SHA256SUMS", digest_of(DigestKind::sha256, "other") + "  other.bin\n"};
    }
    // Not reached, since every Check value returns above; it keeps the function from ending
    // without a return.
    return {};
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> folder_state(const std::string& folder) {
    // Snapshot keyed by file name, so a comparison also catches files added or removed, not just
    // changed bytes.
    std::map<std::string, std::string> state;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        state[entry.path().filename().string()] = read_file(entry.path().string());
    }
    return state;
}

class ForeignJoinTest : public EngineTest {
  public:
    // Writes the set and its check file; returns the whole file's bytes.
    std::string write_set(Style style, Check check, int count = 4) {
        // Whole size is count*3000-2000: for 4 pieces that is 10000 bytes, cut as 3000, 3000, 3000
        // and a shorter last piece of 1000 bytes.
        names_ = names_of(style, count);
        const std::string whole = random_bytes(static_cast<std::size_t>(count) * 3000 - 2000, 7);
        pieces_.clear();
        for (int n = 0; n < count; ++n) {
            pieces_.push_back(whole.substr(static_cast<std::size_t>(n) * 3000, 3000));
            write_file(at(names_.pieces[static_cast<std::size_t>(n)]), pieces_.back());
        }
        // The check file is built from the bytes just written, so it matches the set until a test
        // damages it.
        const auto [name, text] = check_file(check, names_, pieces_, whole);
        if (!name.empty()) {
            write_file(at(name), text);
        }
        return whole;
    }
    CommandOutcome join(std::size_t given = 0, PieceDisposal disposal = PieceDisposal::keep,
                        const std::string& target = {}) {
        // Opens the join by the piece at index given; an empty target leaves the command to choose
        // where the joined file goes.
        return join_foreign_set({at(names_.pieces[given]), target, disposal}, context());
    }
    std::string piece(std::size_t i) const { return at(names_.pieces[i]); }
    std::string target() const { return at(names_.target); }

    // Each case of a table in a folder of its own.
    void fresh_folder() { folder_ = std::make_unique<TempDir>(); }
    // Full path of a name inside the current folder, which changes at each fresh_folder.
    std::string at(const std::string& name) const { return folder_->file(name); }

    // Starts with a folder, so tests that never call fresh_folder still have one.
    std::unique_ptr<TempDir> folder_ = std::make_unique<TempDir>();
    Names names_;
    // The exact bytes of each piece, kept for tests that damage, swap or shorten pieces.
    std::vector<std::string> pieces_;
};

// 6 styles times 8 check kinds gives 48 joins, each in a folder of its own so no earlier set or
// check file leaks into the next.
TEST_F(ForeignJoinTest, EveryStyleWithEveryCheckFileJoinsByteForByte) {
    for (const Style style : {Style::numbered, Style::numbered_from_000, Style::shell_letters,
                              Style::shell_default, Style::shell_digits, Style::own}) {
        for (const Check check :
             {Check::none, Check::sfv, Check::md5_pieces, Check::sha256_whole, Check::sha512_all,
              Check::sha1_tags, Check::crc, Check::unrelated}) {
            SCOPED_TRACE(::testing::Message() << "style " << static_cast<int>(style) << " check "
                                              << static_cast<int>(check));
            fresh_folder();
            const std::string whole = write_set(style, check);
            // Opened by a piece in the middle: the set still starts at its first piece.
            ASSERT_EQ(join(2), CommandOutcome::completed) << prompter.last_text();
            EXPECT_EQ(read_file(target()), whole);
            EXPECT_EQ(prompter.last_text(), messages::merge_done);
            for (std::size_t i = 0; i < names_.pieces.size(); ++i) {
                EXPECT_TRUE(std::filesystem::exists(piece(i))) << "pieces are kept";
            }
        }
    }
}

// One refusal case: how the set is damaged and which single message the join must show.
struct Refusal {
    const char* name;
    Style style;
    Check check;
    std::function<void(ForeignJoinTest&)> damage;
    // The message, given the test (for paths).
    std::function<std::string(ForeignJoinTest&)> message;
};

TEST_F(ForeignJoinTest, RefusalsNameThePieceAndChangeNothing) {
    // XORs 1 into the middle byte, byte 1500 of a 3000-byte piece, so the size stays the same and
    // only a digest can catch the change.
    const auto flip = [](const std::string& path) {
        std::string bytes = read_file(path);
        bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 1);
        write_file(path, bytes);
    };
    const auto damaged = [](const std::string& path) {
        return std::string(messages::piece_damaged_head) + path + messages::piece_damaged_tail;
    };
    const auto gap = [](const std::string& path) {
        return std::string(messages::set_gap_head) + path + messages::set_gap_tail;
    };
    const Refusal cases[] = {
        {"gap in numbered volumes", Style::numbered, Check::sfv,
         [](ForeignJoinTest& t) { std::filesystem::remove(t.piece(1)); },
         [gap](ForeignJoinTest& t) { return gap(t.piece(1)); }},
        {"gap in a shell set", Style::shell_default, Check::none,
         [](ForeignJoinTest& t) { std::filesystem::remove(t.piece(2)); },
         [gap](ForeignJoinTest& t) { return gap(t.piece(2)); }},
        {"first own piece lost", Style::own, Check::none,
         [](ForeignJoinTest& t) { std::filesystem::remove(t.piece(0)); },
         [gap](ForeignJoinTest& t) { return gap(t.piece(0)); }},
        {"last piece lost, named by the .sfv", Style::numbered, Check::sfv,
         [](ForeignJoinTest& t) { std::filesystem::remove(t.piece(3)); },
         [gap](ForeignJoinTest& t) { return gap(t.piece(3)); }},
        {"last shell piece lost, named by MD5SUMS", Style::shell_letters, Check::md5_pieces,
         [](ForeignJoinTest& t) { std::filesystem::remove(t.piece(3)); },
         [gap](ForeignJoinTest& t) { return gap(t.piece(3)); }},
        {"damaged piece against .sfv", Style::numbered, Check::sfv,
         [flip](ForeignJoinTest& t) { flip(t.piece(2)); },
         [damaged](ForeignJoinTest& t) { return damaged(t.piece(2)); }},
        {"two damaged pieces: the first is named", Style::shell_letters, Check::md5_pieces,
         [flip](ForeignJoinTest& t) {
             // Damaged in the order 3 then 1, yet the message names piece 1, the first damaged
             // piece in piece order.
             flip(t.piece(3));
             flip(t.piece(1));
         },
         [damaged](ForeignJoinTest& t) { return damaged(t.piece(1)); }},
        {"damaged piece against BSD tags", Style::own, Check::sha1_tags,
         [flip](ForeignJoinTest& t) { flip(t.piece(0)); },
         [damaged](ForeignJoinTest& t) { return damaged(t.piece(0)); }},
        {"shortened piece against SHA-512 lines", Style::shell_digits, Check::sha512_all,
         [](ForeignJoinTest& t) { write_file(t.piece(3), t.pieces_[3].substr(1)); },
         [damaged](ForeignJoinTest& t) { return damaged(t.piece(3)); }},
        {"damaged piece against the whole file's line", Style::numbered, Check::sha256_whole,
         [flip](ForeignJoinTest& t) { flip(t.piece(1)); },
         [](ForeignJoinTest&) { return std::string(messages::whole_mismatch); }},
        {"swapped pieces against .crc", Style::numbered_from_000, Check::crc,
         [](ForeignJoinTest& t) {
             // Both pieces are 3000 bytes and each stays valid on its own; only the .crc line for
             // the whole file shows the order is wrong.
             write_file(t.piece(0), t.pieces_[1]);
             write_file(t.piece(1), t.pieces_[0]);
         },
         [](ForeignJoinTest&) { return std::string(messages::whole_mismatch); }},
        {"size in .crc edited", Style::numbered, Check::crc,
         [](ForeignJoinTest& t) {
             // Replaces the first digit after "size=", turning the 10000-byte size into 90000.
             std::string text = read_file(t.at("film.crc"));
             text.replace(text.find("size=") + 5, 1, "9");
             write_file(t.at("film.crc"), text);
         },
         [](ForeignJoinTest&) { return std::string(messages::whole_mismatch); }},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_folder();
        write_set(c.style, c.check);
        c.damage(*this);
        // Snapshot taken after the damage and before the join, so any change the join makes shows
        // up.
        const auto before = folder_state(folder_->path());
        ScriptedPrompter answers;
        answers.answer_always(true);  // as with -y: still nothing is asked
        // The own-style cases open at piece 1 because one of them deletes piece 0.
        const std::size_t given = c.style == Style::own ? 1 : 0;
        // Removal is requested and every answer is yes, so a refusal still has to leave all pieces
        // in place and the trash empty.
        EXPECT_EQ(join_foreign_set({at(names_.pieces[given]), {}, PieceDisposal::remove},
                                   {answers, files, desktop, options, backup}),
                  CommandOutcome::stopped);
        // Exactly one text: the refusal is shown and no question is asked before it.
        EXPECT_EQ(answers.texts(), std::vector<std::string>{c.message(*this)});
        EXPECT_EQ(folder_state(folder_->path()), before);
        EXPECT_TRUE(desktop.trashed.empty());
    }
}

TEST_F(ForeignJoinTest, MalformedCheckFileIsNamedAndIgnored) {
    const std::string whole = write_set(Style::numbered, Check::none);
    // "not-a-crc" is not hex, and "zz" below is not a digest of any kind, so both check files are
    // malformed.
    write_file(at("broken.sfv"), "film.mkv.001 not-a-crc\n");
    write_file(at("SHA256SUMS"), "zz  film.mkv\n");
    ASSERT_EQ(join(), CommandOutcome::completed);
    EXPECT_EQ(read_file(target()), whole);
    // Both warnings come before merge_done: a malformed check file is reported and skipped, and
    // the join goes on.
    const std::vector<std::string> expected{messages::check_file_malformed_head + at("SHA256SUMS") +
                                                messages::check_file_malformed_tail,
                                            messages::check_file_malformed_head + at("broken.sfv") +
                                                messages::check_file_malformed_tail,
                                            messages::merge_done};
    EXPECT_EQ(prompter.texts(), expected);
}

TEST_F(ForeignJoinTest, ExistingTargetIsReplacedOnlyAfterYes) {
    const std::string whole = write_set(Style::numbered, Check::sfv);
    write_file(target(), "the user's own file");
    const std::string question =
        std::string(messages::target_named_head) + target() + messages::target_named_tail;
    // The first No stops the join with the user's file untouched; the second run's Yes lets it be
    // replaced.
    prompter.answer({false});
    EXPECT_EQ(join(), CommandOutcome::stopped);
    EXPECT_EQ(read_file(target()), "the user's own file");
    EXPECT_EQ(prompter.last_text(), question);
    prompter.answer({true});
    EXPECT_EQ(join(), CommandOutcome::completed);
    EXPECT_EQ(read_file(target()), whole);
}

// The joined file is staged beside its pieces: without room for it there, nothing is
// written and the user is told which folder is short.
TEST_F(ForeignJoinTest, NoRoomForTheJoinedFileWritesNothing) {
    const std::string whole = write_set(Style::numbered, Check::sfv);
    const auto before = folder_state(folder_->path());
    // The whole file is 10000 bytes: 9999 free bytes are one too few and stop the join, while
    // 1<<20 (1048576) is enough.
    for (const auto& [free, outcome] :
         {std::pair{std::int64_t{9999}, CommandOutcome::stopped},
          std::pair{std::int64_t{1} << 20, CommandOutcome::completed}}) {
        SCOPED_TRACE(free);
        FaultyFileSystem small;
        small.limit_free_space("", free);
        EXPECT_EQ(join_foreign_set({piece(0), {}, PieceDisposal::keep},
                                   {prompter, small, desktop, options, backup}),
                  outcome);
    }
    // The first text comes from the stopped run.
    EXPECT_TRUE(prompter.texts().front().starts_with(messages::no_room_head))
        << prompter.texts().front();
    EXPECT_EQ(read_file(target()), whole);
    // Once the completed run's target is removed, the folder must match the snapshot, so the
    // stopped run left no partial or staged file behind.
    std::filesystem::remove(target());
    EXPECT_EQ(folder_state(folder_->path()), before);
}

TEST_F(ForeignJoinTest, TargetElsewhereIsAskedForAndNeverAPiece) {
    const std::string whole = write_set(Style::shell_default, Check::none);
    TempDir elsewhere;
    prompter.answer({true});
    // The target is a folder outside the set; the joined file takes the set's name "x" there,
    // after a question answered yes.
    EXPECT_EQ(join(0, PieceDisposal::keep, elsewhere.path()), CommandOutcome::completed);
    EXPECT_EQ(read_file(elsewhere.file("x")), whole);
    EXPECT_EQ(prompter.texts().front(), std::string(messages::outside_folder_head) +
                                            elsewhere.file("x") + messages::outside_folder_tail);

    const auto before = folder_state(folder_->path());
    // Asking to write the joined file over a set piece is refused even with removal requested, and
    // nothing in the folder changes.
    EXPECT_EQ(join(0, PieceDisposal::remove, piece(1)), CommandOutcome::stopped);
    EXPECT_EQ(prompter.last_text(), std::string(messages::target_is_piece_head) + piece(1) +
                                        messages::target_is_piece_tail);
    EXPECT_EQ(folder_state(folder_->path()), before);
}

TEST_F(ForeignJoinTest, PiecesGoOnlyWhenAskedAndOnlyProvenOnesAreDeleted) {
    // Each piece vouched for by a line of its own: deleted.
    write_set(Style::numbered, Check::md5_pieces);
    // Every piece has its own MD5SUMS line, so each is proven and deleted outright rather than
    // trashed.
    ASSERT_EQ(join(0, PieceDisposal::remove), CommandOutcome::completed);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_FALSE(std::filesystem::exists(piece(i)));
    }
    EXPECT_TRUE(desktop.trashed.empty());
    EXPECT_TRUE(std::filesystem::exists(at("MD5SUMS"))) << "check data is kept";
    // The target is removed so the next join meets no existing file and asks no overwrite
    // question.
    std::filesystem::remove(target());

    // Only the whole file's line: nothing proves which file is which piece; trashed.
    write_set(Style::own, Check::sha256_whole);
    ASSERT_EQ(join(0, PieceDisposal::remove), CommandOutcome::completed);
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < 4; ++i) {
        expected.push_back(piece(i));
        EXPECT_TRUE(std::filesystem::exists(piece(i)));
    }
    EXPECT_EQ(desktop.trashed, expected);
    desktop.trashed.clear();

    // The window's question: No keeps them.
    prompter.answer({true, false});  // overwrite the earlier result; keep the pieces
    // The target from the previous join now exists, so the first answer allows the overwrite and
    // the second declines removing the pieces.
    ASSERT_EQ(join(0, PieceDisposal::ask), CommandOutcome::completed);
    EXPECT_TRUE(desktop.trashed.empty());
    // The second-to-last text is the removal question; merge_done follows it.
    EXPECT_EQ(prompter.texts().end()[-2], messages::remove_set_pieces);
}

TEST_F(ForeignJoinTest, ShellRunsGrowAsCoreutilsNamesThem) {
    // 700 pieces: after "yz" come "zaaa", "zaab", …
    std::vector<std::string> expected;
    const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    for (int n = 0; n < 700; ++n) {
        // n=0..649 gives xaa to xyz (649/26=24 is 'y', 649%26=25 is 'z'); then n=650 gives xzaaa,
        // up to n=699 giving xzabx.
        std::string name =
            n < 650 ? std::string{'x', letters[static_cast<std::size_t>(n / 26)],
                                  letters[static_cast<std::size_t>(n % 26)]}
                    : "xza" + std::string{letters[static_cast<std::size_t>((n - 650) / 26)],
                                          letters[static_cast<std::size_t>((n - 650) % 26)]};
        // Each piece holds its own number, so pieces in the wrong order would show up as different
        // bytes.
        write_file(at(name), std::to_string(n) + ",");
        expected.push_back(at(name));
    }
    // Names that can't be later pieces of the run make no hole.
    write_file(at("xterm"), "not a piece");
    write_file(at("xzzz"), "not a piece");
    // Opened at the last piece, xzabx; recognition still has to walk back to xaa.
    const auto set = recognise_set(files, at("xzabx"));
    ASSERT_TRUE(set);
    EXPECT_EQ(set->style, SetStyle::shell_alphabetic);
    EXPECT_EQ(set->target, at("x"));
    EXPECT_EQ(set->pieces, expected);
    EXPECT_EQ(set->gap, "");
    // One that can is a later piece: the run has a hole.
    write_file(at("xzzaaaa"), "a later piece");
    // xzzaaaa fits the run's naming, so the missing piece right after xzabx, xzaby, is reported as
    // the gap.
    EXPECT_EQ(recognise_set(files, at("xaa"))->gap, at("xzaby"));
}

TEST_F(ForeignJoinTest, NamesThatAreNoSet) {
    // Plain names, and one shaped like a numbered piece with a non-numeric suffix: none of them
    // forms a foreign set.
    for (const char* name : {"notes", "data", "film.mkv", "a.bin", "film.qorvani_2"}) {
        write_file(at(name), "x");
        EXPECT_FALSE(recognise_set(files, at(name))) << name;
        EXPECT_FALSE(is_foreign_piece(files, at(name))) << name;
    }
    // A manifest is merged as one, whatever its name looks like.
    write_file(at("film_1.qorvani"), "x");
    EXPECT_FALSE(is_foreign_piece(files, at("film_1.qorvani")));
    // Our own pieces are no set without a manifest while theirs is there.
    write_set(Style::own, Check::none);
    EXPECT_TRUE(is_foreign_piece(files, piece(1)));
    // Once a film.qorvani manifest sits beside them, the film_N.mkv pieces no longer count as a
    // foreign set.
    write_file(at("film.qorvani"), "x");
    EXPECT_FALSE(is_foreign_piece(files, piece(1)));
}

TEST_F(ForeignJoinTest, VerifyReportsEachPieceAndTheWhole) {
    write_set(Style::numbered, Check::sha512_all);
    SetReport report = verify_foreign_set(piece(0), context());
    EXPECT_EQ(report.ending, SetReport::Ending::intact);
    ASSERT_EQ(report.pieces.size(), 4u);
    EXPECT_EQ(report.pieces[3].state, PieceState::intact);
    EXPECT_EQ(report.whole_intact, std::optional<bool>(true));

    // Piece 2 gets piece 3's 1000 bytes: it is reported damaged, piece 1 stays intact, and the
    // whole file no longer matches.
    write_file(piece(2), pieces_[3]);
    report = verify_foreign_set(piece(0), context());
    EXPECT_EQ(report.ending, SetReport::Ending::broken);
    EXPECT_EQ(report.pieces[2].state, PieceState::damaged);
    EXPECT_EQ(report.pieces[1].state, PieceState::intact);
    EXPECT_EQ(report.whole_intact, std::optional<bool>(false));
}

}  // namespace
}  // namespace sundrel::testing
