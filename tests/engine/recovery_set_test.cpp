/*
 * Parameterized cases build pieces and recovery pieces through the fixture, damage some fragments,
 * then check four things. First, check_recovery_set must classify every fragment as expected.
 * Second, RebuildingReader must return each piece's first-written bytes, with and without a
 * scratch file, whenever losses do not exceed the recovery count. Third, repair_recovery_set must
 * bring the directory back to exactly those bytes. Fourth, a refused case must leave every file as
 * it was. One RecoveryCheck feeds the reader, the scratch-backed reader and the repair.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <numeric>

#include "engine/recovery/rebuilding_reader.h"
#include "engine/recovery/recovery_repair.h"
#include "engine/recovery/recovery_set.h"
#include "tests/engine/recovery_fixture.h"

namespace sundrel::testing {
namespace {

// Index lists are 0-based; the two recovery lists count from the first recovery piece, and
// damage() adds the piece count to them.
struct SetCase {
    const char* name;
    std::vector<std::int64_t> sizes;
    int recovery;
    std::vector<int> lost;     // pieces deleted (0-based)
    std::vector<int> damaged;  // pieces with one byte changed
    std::vector<int> resized;  // pieces with a byte added
    std::vector<int> lost_recovery;
    std::vector<int> damaged_recovery;
};

// Lets gtest print a case by its name alone, not by dumping its vectors.
void PrintTo(const SetCase& c, std::ostream* out) {
    *out << c.name;
}

std::vector<std::int64_t> equal_sizes(int count, std::int64_t size) {
    return std::vector<std::int64_t>(static_cast<std::size_t>(count), size);
}

// Needs a non-empty vector, since back() on an empty one is undefined.
std::vector<std::int64_t> with_last(std::vector<std::int64_t> sizes, std::int64_t last) {
    sizes.back() = last;
    return sizes;
}

// Sizes that vary from piece to piece, as a keyword split leaves them.
std::vector<std::int64_t> varied_sizes(int count) {
    std::vector<std::int64_t> sizes;
    for (int i = 0; i < count; ++i) {
        // For example, i=0 gives 0 (an empty piece), i=1 gives 38, i=5 gives 185, and i=9 gives
        // 333 % 301 + 1 = 33. Every fifth piece from 0 skips the +1, and no size exceeds 301.
        sizes.push_back((i * 37) % 301 + (i % 5 == 0 ? 0 : 1));
    }
    return sizes;
}

// first_n(6) gives {0,…,5}: six lost pieces against five recovery pieces.
std::vector<int> first_n(int n) {
    std::vector<int> indices(static_cast<std::size_t>(n));
    std::iota(indices.begin(), indices.end(), 0);
    return indices;
}

// A scratch file that counts what goes in, into a count that outlives it.
class CountingScratch : public ScratchFile {
  public:
    CountingScratch(std::unique_ptr<ScratchFile> real, std::shared_ptr<std::int64_t> written)
        : real_(std::move(real)), written_(std::move(written)) {}
    // Counts every byte handed over, rewrites of the same offset included, and counts it even when
    // the wrapped write fails.
    bool write_at(std::int64_t offset, std::span<const std::uint8_t> bytes) override {
        *written_ += static_cast<std::int64_t>(bytes.size());
        return real_->write_at(offset, bytes);
    }
    bool read_at(std::int64_t offset, std::span<std::uint8_t> out) override {
        return real_->read_at(offset, out);
    }

  private:
    std::unique_ptr<ScratchFile> real_;
    std::shared_ptr<std::int64_t> written_;
};

class RecoverySetCases : public RecoveryFixture, public ::testing::WithParamInterface<SetCase> {
  protected:
    // Applies the case's losses; returns the expected state of every fragment.
    std::vector<PieceState> damage(const SetCase& c) {
        // Fragments are the pieces followed by the recovery pieces, and all start intact.
        std::vector<PieceState> expected(static_cast<std::size_t>(set.fragment_count()),
                                         PieceState::intact);
        const auto k = static_cast<int>(set.pieces.size());
        for (int i : c.lost) {
            std::filesystem::remove(set.fragment(i).path);
            expected[static_cast<std::size_t>(i)] = PieceState::missing;
        }
        for (int i : c.damaged) {
            change_one_byte(set.fragment(i).path);
            expected[static_cast<std::size_t>(i)] = PieceState::damaged;
        }
        for (int i : c.resized) {
            // Appending one byte leaves the original bytes in place but changes the size, so the
            // check should report wrong_size rather than damaged.
            write_file(set.fragment(i).path, read_file(set.fragment(i).path) + "x");
            expected[static_cast<std::size_t>(i)] = PieceState::wrong_size;
        }
        for (int i : c.lost_recovery) {
            // Recovery piece i is fragment k + i, after all k pieces.
            std::filesystem::remove(set.fragment(k + i).path);
            expected[static_cast<std::size_t>(k + i)] = PieceState::missing;
        }
        for (int i : c.damaged_recovery) {
            change_one_byte(set.fragment(k + i).path);
            expected[static_cast<std::size_t>(k + i)] = PieceState::damaged;
        }
        return expected;
    }

    // Reads every piece in piece order, in reads that don't line up with stripes.
    void expect_reader_gives_back_every_piece(RebuildingReader& reader) {
        // 333-byte reads do not line up with the 4096-byte budget's stripes. A 1000-byte piece is
        // read as 333, 333, 333 and then 1 byte. An empty piece gets no read and is compared as an
        // empty string.
        std::vector<std::uint8_t> chunk(333);
        for (int piece = 0; piece < reader.piece_count(); ++piece) {
            const auto& original = originals[set.pieces[static_cast<std::size_t>(piece)].path];
            std::string got;
            for (std::int64_t offset = 0; offset < reader.piece_size(piece);) {
                const auto length = static_cast<std::size_t>(
                    std::min<std::int64_t>(333, reader.piece_size(piece) - offset));
                ASSERT_TRUE(reader.read(piece, offset, std::span(chunk.data(), length)))
                    << "piece " << piece << " at " << offset << ": " << reader.failed_path();
                got.append(reinterpret_cast<const char*>(chunk.data()), length);
                offset += static_cast<std::int64_t>(length);
            }
            EXPECT_EQ(got, original) << "piece " << piece;
        }
    }
};

TEST_P(RecoverySetCases, RebuildsUpToRecoveryCountLossesAndRefusesMoreUntouched) {
    const auto& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(make_set(c.sizes, c.recovery));
    ASSERT_TRUE(check_recovery_set(files, set, quiet).intact());

    const auto expected = damage(c);
    // Every non-intact fragment counts, whatever its kind. In refused_recovery_losses_count, one
    // lost piece plus two lost recovery pieces make 3 losses against 2 recovery pieces.
    const int losses = static_cast<int>(std::count_if(
        expected.begin(), expected.end(), [](PieceState s) { return s != PieceState::intact; }));
    const bool repairable = losses <= c.recovery;
    // Taken after the damage, so the unchanged checks compare against the damaged directory.
    const auto before = snapshot();

    const RecoveryCheck check = check_recovery_set(files, set, quiet);
    for (int i = 0; i < set.fragment_count(); ++i) {
        EXPECT_EQ(check.fragment(i), expected[static_cast<std::size_t>(i)]) << "fragment " << i;
    }
    EXPECT_EQ(check.lost_count(), losses);
    EXPECT_EQ(check.repairable(), repairable);
    if (repairable) {
        EXPECT_EQ(check.spare_losses(), c.recovery - losses);
    }

    // Reading never writes: the user's files stay as they are either way.
    const auto reader = RebuildingReader::open(files, set, check, small_budget);
    // A refused set yields no reader at all rather than one that fails on read.
    if (repairable) {
        ASSERT_NE(reader, nullptr);
        expect_reader_gives_back_every_piece(*reader);
    } else {
        EXPECT_EQ(reader, nullptr);
    }
    EXPECT_EQ(snapshot(), before);

    // Through a scratch file, the later lost pieces are rebuilt in the pass for the
    // first, as far as it reaches, and kept there; what comes back is the same.
    if (repairable) {
        auto scratch = files.scratch(dir.path());
        ASSERT_NE(scratch, nullptr);
        const auto written = std::make_shared<std::int64_t>(0);
        const auto kept =
            RebuildingReader::open(files, set, check, small_budget, nullptr, {},
                                   std::make_unique<CountingScratch>(std::move(scratch), written));
        ASSERT_NE(kept, nullptr);
        expect_reader_gives_back_every_piece(*kept);
        // scratch_bytes bounds what the reader may write to its scratch file. The scratch file is
        // written to exactly when that bound is above zero.
        const std::int64_t room = RebuildingReader::scratch_bytes(set, check);
        EXPECT_LE(*written, room);
        EXPECT_EQ(*written > 0, room > 0);
        EXPECT_EQ(snapshot(), before);
    }

    // Uses the same check the readers used, with nothing re-checked in between.
    const RepairResult repair = repair_recovery_set(files, set, check, quiet, small_budget);
    if (!repairable) {
        EXPECT_EQ(repair.failure, RepairResult::Failure::not_repairable);
        // For a refused set, the reported path is that of the first fragment in lost_fragments().
        EXPECT_EQ(repair.failed_path, set.fragment(check.lost_fragments().front()).path);
        EXPECT_EQ(snapshot(), before);
        return;
    }
    ASSERT_TRUE(repair.ok()) << repair.failed_path;
    // The repaired list must equal the lost fragments, in the same order.
    EXPECT_EQ(repair.repaired, check.lost_fragments());
    // The snapshot lists every file in the directory. So this also requires that no scratch or
    // temporary file is left behind and that every recovery piece is back to its first-written
    // bytes.
    EXPECT_EQ(snapshot(), originals);
    EXPECT_TRUE(check_recovery_set(files, set, quiet).intact());
}

// In keyword_sizes_largest_lost, the 9000-byte piece is lost, so recovery pieces of 9000 bytes
// each must rebuild it; piece 3 is empty. most_fragments_the_field_allows has 250 pieces plus 5
// recovery pieces, 255 fragments. refused_one_and_one loses the only piece together with its only
// recovery piece.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecoverySetCases,
    ::testing::Values(
        SetCase{"nothing_lost", equal_sizes(4, 1000), 2, {}, {}, {}, {}, {}},
        SetCase{"one_piece_one_recovery_lost", {1000}, 1, {0}, {}, {}, {}, {}},
        SetCase{"two_pieces_one_damaged", equal_sizes(2, 4096), 1, {}, {1}, {}, {}, {}},
        SetCase{"ten_two_lost_and_damaged", equal_sizes(10, 3000), 2, {2}, {7}, {}, {}, {}},
        SetCase{
            "last_short_piece_lost", with_last(equal_sizes(10, 3000), 123), 2, {9}, {}, {}, {}, {}},
        SetCase{"first_lost_last_short_damaged",
                with_last(equal_sizes(10, 3000), 123),
                2,
                {0},
                {9},
                {},
                {},
                {}},
        SetCase{"piece_and_recovery_lost", equal_sizes(10, 3000), 2, {4}, {}, {}, {0}, {}},
        SetCase{"both_recovery_pieces_gone", equal_sizes(10, 3000), 2, {}, {}, {}, {0}, {1}},
        SetCase{"piece_grown_recovery_damaged", equal_sizes(5, 2000), 2, {}, {}, {3}, {}, {1}},
        SetCase{"keyword_sizes_largest_lost", {5, 9000, 1, 0, 2500, 64}, 3, {1}, {2}, {4}, {}, {}},
        SetCase{"empty_piece_lost", {0, 500, 500}, 1, {0}, {}, {}, {}, {}},
        SetCase{"all_pieces_from_recovery", equal_sizes(3, 700), 3, {0, 1, 2}, {}, {}, {}, {}},
        SetCase{"many_pieces", varied_sizes(200), 5, {0, 57, 199}, {100}, {}, {2}, {}},
        SetCase{"most_fragments_the_field_allows",
                varied_sizes(250),
                5,
                {3, 50, 120, 200, 249},
                {},
                {},
                {},
                {}},
        SetCase{"refused_three_of_two", equal_sizes(10, 3000), 2, {0, 1}, {5}, {}, {}, {}},
        SetCase{"refused_recovery_losses_count", equal_sizes(10, 3000), 2, {6}, {}, {}, {0}, {1}},
        SetCase{"refused_one_and_one", {100}, 1, {0}, {}, {}, {0}, {}},
        SetCase{"refused_keyword_sizes", {5, 9000, 1, 0, 2500, 64}, 1, {}, {1}, {4}, {}, {}},
        SetCase{"refused_many_pieces", varied_sizes(200), 5, first_n(6), {}, {}, {}, {}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace sundrel::testing
