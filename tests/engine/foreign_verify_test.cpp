// The check of a set without a manifest as an engine command: a manifest check's report
// of each piece, the hole in the numbering, the check files, the system's reason for a
// piece that can't be read, and its progress and cancel.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/digest.h"
#include "engine/base/messages.h"
#include "engine/commands/foreign_verify.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/cancel_at.h"
#include "tests/support/file_bits.h"
#include "tests/support/large_files.h"

namespace sundrel::testing {
namespace {

namespace fs = std::filesystem;

class ForeignVerifyTest : public EngineTest {
  public:
    std::string piece(int n) const { return dir.file("v.iso.00" + std::to_string(n)); }

    // Three numbered volumes of `size` bytes, and an .sfv naming them when `sfv`.
    void write_set(std::size_t size, bool sfv) {
        std::string lines;
        for (int n = 1; n <= 3; ++n) {
            const std::string bytes = random_bytes(size, static_cast<std::uint32_t>(n));
            write_file(piece(n), bytes);
            auto crc = make_digest(DigestKind::crc32);
            crc->update(bytes_of(bytes));
            lines += "v.iso.00" + std::to_string(n) + " " + crc->finish_hex() + "\n";
        }
        if (sfv) {
            write_file(dir.file("v.sfv"), lines);
        }
    }
};

TEST_F(ForeignVerifyTest, EachStateOfASetGivesItsReport) {
    using Ending = SetReport::Ending;
    using Pieces = std::vector<std::pair<std::string, PieceState>>;
    struct Case {
        const char* name;
        bool sfv;
        std::function<void(ForeignVerifyTest&)> change;
        Pieces pieces;  // names in the folder
        Ending ending;
        std::vector<std::string> reasons;
        std::vector<std::string> check_files;
        std::vector<std::string> ignored;
    };
    const auto none = [](ForeignVerifyTest&) {};
    const PieceState ok = PieceState::intact;
    const Case cases[] = {
        {"intact against an .sfv",
         true,
         none,
         Pieces{{"v.iso.001", ok}, {"v.iso.002", ok}, {"v.iso.003", ok}},
         Ending::intact,
         {"", "", ""},
         {"v.sfv"},
         {}},
        {"no check data: only present",
         false,
         none,
         Pieces{{"v.iso.001", PieceState::unchecked},
                {"v.iso.002", PieceState::unchecked},
                {"v.iso.003", PieceState::unchecked}},
         Ending::intact,
         {"", "", ""},
         {},
         {}},
        {"a damaged piece",
         true,
         [](ForeignVerifyTest& t) {
             std::string bytes = read_file(t.piece(2));
             bytes[10] = static_cast<char>(bytes[10] ^ 1);
             write_file(t.piece(2), bytes);
         },
         Pieces{{"v.iso.001", ok}, {"v.iso.002", PieceState::damaged}, {"v.iso.003", ok}},
         Ending::broken,
         {"", "", ""},
         {"v.sfv"},
         {}},
        {"a hole in the numbering: the missing piece ends the set",
         true,
         [](ForeignVerifyTest& t) { fs::remove(t.piece(2)); },
         Pieces{{"v.iso.001", ok}, {"v.iso.002", PieceState::missing}},
         Ending::broken,
         {"", ""},
         {"v.sfv"},
         {}},
        {"a check file not in its format is named and left out",
         false,
         [](ForeignVerifyTest& t) { write_file(t.dir.file("v.crc"), "filename=v.iso\n"); },
         Pieces{{"v.iso.001", PieceState::unchecked},
                {"v.iso.002", PieceState::unchecked},
                {"v.iso.003", PieceState::unchecked}},
         Ending::intact,
         {"", "", ""},
         {},
         {"v.crc"}},
        // Last: the fault stays.
        {"a piece that can't be read, with the system's reason",
         true,
         [](ForeignVerifyTest& t) { t.files.fail_read_for("v.iso.003"); },
         Pieces{{"v.iso.001", ok}, {"v.iso.002", ok}, {"v.iso.003", PieceState::unreadable}},
         Ending::broken,
         {"", "", "Input/output error"},
         {"v.sfv"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            fs::remove(entry.path());
        }
        write_set(3000, c.sfv);
        c.change(*this);
        const auto before = folder_state(dir.path());
        // Any piece finds the set from its first.
        const SetReport report = verify_foreign_set(piece(1), context());
        EXPECT_EQ(report.ending, c.ending);
        EXPECT_FALSE(report.from_manifest);
        EXPECT_EQ(report.target, dir.file("v.iso"));
        EXPECT_EQ(report.has_check_data, c.sfv);
        Pieces pieces;
        std::vector<std::string> reasons;
        std::size_t bad = 0;
        for (const SetReport::Piece& p : report.pieces) {
            pieces.emplace_back(fs::path(p.path).filename().string(), p.state);
            reasons.push_back(p.reason);
            EXPECT_TRUE(p.of_this_set);
            bad += usable(p.state) ? 0 : 1;
        }
        EXPECT_EQ(pieces, c.pieces);
        EXPECT_EQ(reasons, c.reasons);
        EXPECT_EQ(report.bad_pieces, bad);
        std::vector<std::string> expected_files;
        for (const std::string& name : c.check_files) {
            expected_files.push_back(dir.file(name));
        }
        EXPECT_EQ(report.check_files, expected_files);
        std::vector<std::string> ignored;
        for (const std::string& name : c.ignored) {
            ignored.push_back(dir.file(name));
        }
        EXPECT_EQ(report.ignored_check_files, ignored);
        EXPECT_TRUE(prompter.boxes().empty()) << "a check asks and tells nothing";
        EXPECT_EQ(folder_state(dir.path()), before);
    }
}

TEST_F(ForeignVerifyTest, NoSetIsRefusedWithTheMergesMessage) {
    write_file(dir.file("notes.txt"), "no piece");
    const SetReport report = verify_foreign_set(dir.file("notes.txt"), context());
    EXPECT_EQ(report.ending, SetReport::Ending::refused);
    EXPECT_EQ(report.refusal, messages::manifest_wrong);
}

// Progress counts every byte of the pieces, piece by piece; a cancel stops the check
// between blocks with nothing reported.
TEST_F(ForeignVerifyTest, ProgressAndCancelComeFromTheContext) {
    write_set(std::size_t{3} << 20, true);
    std::vector<ProgressReport> reports;
    CancelToken never;
    CancelAt recorder(never, [&reports](const ProgressReport& p) {
        reports.push_back(p);
        return false;
    });
    EngineContext watched = context();
    watched.progress = &recorder;
    EXPECT_EQ(verify_foreign_set(piece(2), watched).ending, SetReport::Ending::intact);
    ASSERT_FALSE(reports.empty());
    std::vector<std::int32_t> pieces;
    for (const ProgressReport& p : reports) {
        EXPECT_EQ(p.step, ProgressStep::checking);
        if (p.piece > 0 && (pieces.empty() || pieces.back() != p.piece)) {
            pieces.push_back(p.piece);
            EXPECT_EQ(p.pieces, 3);
        }
    }
    EXPECT_EQ(pieces, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(reports.back().total, std::int64_t{9} << 20);
    EXPECT_EQ(reports.back().done, reports.back().total);

    CancelToken token;
    CancelAt at_second(token, [](const ProgressReport& p) { return p.piece == 2; });
    EngineContext cancellable = context();
    cancellable.progress = &at_second;
    cancellable.cancel = &token;
    const auto before = folder_state(dir.path());
    EXPECT_EQ(verify_foreign_set(piece(1), cancellable).ending, SetReport::Ending::cancelled);
    EXPECT_TRUE(token.cancelled());
    EXPECT_EQ(folder_state(dir.path()), before);
}

}  // namespace
}  // namespace sundrel::testing
