/*
 * Exercises edge cases of the recovery engine: stripe sizing, writing recovery pieces, checking a
 * set, reading through a rebuilding reader, and repairing. Each fixture test builds a set with
 * make_set from piece sizes and a recovery count, then damages files on disk. It injects faults
 * through a FaultyFileSystem or a pre-cancelled token and asserts the failure kind, the file
 * named, and that a directory snapshot is unchanged. Checking comes first, and its result is what
 * the reader and the repair consume. RecordingProgress captures reports so final progress totals
 * can be compared.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "engine/base/messages.h"
#include "engine/recovery/rebuilding_reader.h"
#include "engine/recovery/recovery_repair.h"
#include "engine/recovery/recovery_set.h"
#include "engine/recovery/recovery_stripes.h"
#include "engine/recovery/recovery_writer.h"
#include "tests/engine/recovery_fixture.h"

namespace sundrel::testing {
namespace {

using WriteFailure = RecoveryWriteResult::Failure;
using RepairFailure = RepairResult::Failure;

// The piece size of 2^40 bytes is large enough that the stripe is bounded by the memory budget or
// the stripe limit, never by the piece itself, for every fragment count from 2 to 255.
TEST(RecoveryStripes, StayWithinTheBudgetForEveryFragmentCount) {
    for (int fragments = 2; fragments <= 255; ++fragments) {
        const std::int64_t stripe = recovery_stripe_size(fragments, std::int64_t{1} << 40);
        EXPECT_LE(stripe * fragments, recovery_memory_budget) << fragments;
        EXPECT_LE(stripe, recovery_stripe_limit) << fragments;
        // Not needlessly small either: within one alignment step of the share.
        EXPECT_GT(stripe + 64, std::min(recovery_memory_budget / fragments, recovery_stripe_limit))
            << fragments;
    }
    // Small pieces take no more than they need.
    EXPECT_EQ(recovery_stripe_size(12, 100), 128);
    // The expectations fit rounding up to 64-byte steps with at least one step: 100 bytes becomes
    // 128, and an empty piece still gets 64.
    EXPECT_EQ(recovery_stripe_size(12, 0), 64);
}

// Adds path helpers so tests can hand write_recovery_pieces the set's piece paths and the first
// count recovery paths, in index order.
class RecoveryEdges : public RecoveryFixture {
  protected:
    std::vector<std::string> piece_paths() const {
        std::vector<std::string> paths;
        for (const auto& piece : set.pieces) {
            paths.push_back(piece.path);
        }
        return paths;
    }
    std::vector<std::string> recovery_paths(int count) const {
        std::vector<std::string> paths;
        for (int i = 0; i < count; ++i) {
            paths.push_back(recovery_path(static_cast<std::size_t>(i)));
        }
        return paths;
    }
};

// Each case gets a fresh FaultyFileSystem whose fault matches files by name prefix, so only one
// file misbehaves per run; the recovery piece cases cover failures after an earlier piece was
// already written.
TEST_F(RecoveryEdges, AFailedWriteNamesTheFileAndLeavesNoRecoveryPiece) {
    const struct {
        const char* name;
        std::function<void(FaultyFileSystem&)> fault;
        WriteFailure failure;
        std::string failed;  // file name
    } cases[] = {
        {"piece can't be opened", [](auto& f) { f.fail_open_for("p_2."); }, WriteFailure::read,
         "p_2.bin"},
        {"piece can't be read", [](auto& f) { f.fail_read_for("p_3."); }, WriteFailure::read,
         "p_3.bin"},
        {"second can't be created", [](auto& f) { f.fail_create_for("p_r2."); },
         WriteFailure::write, "p_r2.qrec"},
        {"disk full", [](auto& f) { f.fail_write_after_bytes("p_r1.", 100); }, WriteFailure::write,
         "p_r1.qrec"},
        {"close fails", [](auto& f) { f.fail_finish_for("p_r2."); }, WriteFailure::write,
         "p_r2.qrec"},
    };
    // Four data pieces, the last only 10 bytes, and no recovery entries yet.
    ASSERT_NO_FATAL_FAILURE(make_set({3000, 3000, 3000, 10}, 0));
    const auto before = snapshot();
    for (const auto& c : cases) {
        FaultyFileSystem faulty;
        c.fault(faulty);
        const auto result = write_recovery_pieces(faulty, piece_paths(), recovery_paths(2), 0644,
                                                  true, quiet, small_budget);
        EXPECT_EQ(result.failure, c.failure) << c.name;
        EXPECT_EQ(result.failed_path, dir.file(c.failed)) << c.name;
        // An unchanged snapshot means any partly written or already finished recovery piece was
        // removed before returning.
        EXPECT_EQ(snapshot(), before) << c.name;
    }
}

// Three refusals must each leave the directory exactly as it was.
TEST_F(RecoveryEdges, WritingStopsUntouchedWhenCancelledOrAimedAtAPiece) {
    ASSERT_NO_FATAL_FAILURE(make_set({3000, 3000}, 0));
    const auto before = snapshot();
    CancelToken cancel;
    cancel.cancel();
    ProgressMeter meter(nullptr, &cancel);
    EXPECT_EQ(write_recovery_pieces(files, piece_paths(), recovery_paths(1), 0644, false, meter,
                                    small_budget)
                  .failure,
              WriteFailure::cancelled);
    EXPECT_EQ(snapshot(), before);

    // The second target is an existing data piece, so the write fails naming that piece rather
    // than overwriting it.
    const std::vector<std::string> onto_piece = {recovery_path(0), piece_path(1)};
    const auto result =
        write_recovery_pieces(files, piece_paths(), onto_piece, 0644, false, quiet, small_budget);
    EXPECT_EQ(result.failure, WriteFailure::write);
    EXPECT_EQ(result.failed_path, piece_path(1));
    EXPECT_EQ(snapshot(), before);

    // Two pieces plus 254 targets is more fragments than the 255 covered by the stripe test, and
    // this is rejected by throwing instead of returning a failure.
    const std::vector<std::string> too_many(254, recovery_path(0));
    EXPECT_THROW(write_recovery_pieces(files, piece_paths(), too_many, 0644, false, quiet),
                 std::invalid_argument);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(RecoveryEdges, CheckTellsWhenRecoveryPiecesCannotServeTheSet) {
    ASSERT_NO_FATAL_FAILURE(make_set({3000, 3000, 2000}, 2));
    // Hashes written in capitals by hand still match.
    auto capitals = set;
    for (char& c : capitals.pieces[0].hash) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    EXPECT_TRUE(check_recovery_set(files, capitals, quiet).intact());

    // Removing piece 2 makes the set depend on recovery, so each broken recovery description below
    // leaves it unrepairable.
    std::filesystem::remove(piece_path(2));
    const auto before = snapshot();
    auto wrong_length = set;
    wrong_length.recovery[1].size += 1;
    auto shared_path = set;
    shared_path.recovery[0].path = piece_path(0);
    auto without_recovery = set;
    without_recovery.recovery.clear();
    // The variants are a recovery length off by one, a recovery entry sharing a data piece's path,
    // and no recovery entries at all; each must be refused by check, reader and repair alike, with
    // the repair naming the missing piece.
    for (const RecoverySet* unusable : {&wrong_length, &shared_path, &without_recovery}) {
        const auto check = check_recovery_set(files, *unusable, quiet);
        EXPECT_FALSE(check.recovery_usable);
        EXPECT_FALSE(check.repairable());
        EXPECT_EQ(RebuildingReader::open(files, *unusable, check, small_budget), nullptr);
        const auto repair = repair_recovery_set(files, *unusable, check, quiet, small_budget);
        EXPECT_EQ(repair.failure, RepairFailure::not_repairable);
        EXPECT_EQ(repair.failed_path, piece_path(2));
        EXPECT_EQ(snapshot(), before);
    }
}

// With no recovery pieces there is nothing spare: an intact set reports zero spare losses, and one
// damaged byte makes the count undefined (nullopt) and the set unrepairable.
TEST_F(RecoveryEdges, ASetWithoutRecoveryPiecesIsRepairableOnlyWhenIntact) {
    ASSERT_NO_FATAL_FAILURE(make_set({3000, 100}, 0));
    const auto intact = check_recovery_set(files, set, quiet);
    EXPECT_TRUE(intact.intact());
    EXPECT_EQ(intact.spare_losses(), 0);
    change_one_byte(piece_path(1));
    const auto damaged = check_recovery_set(files, set, quiet);
    EXPECT_EQ(damaged.pieces[1], PieceState::damaged);
    EXPECT_FALSE(damaged.repairable());
    EXPECT_EQ(damaged.spare_losses(), std::nullopt);
}

// Two pieces plus one recovery piece give the lost count of 3: a cancelled check treats every file
// as lost.
TEST_F(RecoveryEdges, ACancelledCheckCountsNothingAsIntact) {
    ASSERT_NO_FATAL_FAILURE(make_set({3000, 3000}, 1));
    CancelToken cancel;
    cancel.cancel();
    ProgressMeter meter(nullptr, &cancel);
    const auto check = check_recovery_set(files, set, meter);
    EXPECT_TRUE(check.cancelled);
    EXPECT_FALSE(check.intact());
    EXPECT_FALSE(check.repairable());
    EXPECT_EQ(check.lost_count(), 3);
}

// Piece 0 is removed so the reader must rebuild it; making piece_path(1) unreadable breaks both
// the direct read of piece 1 and the rebuild of piece 0, and both name that file.
TEST_F(RecoveryEdges, AReaderNamesTheFileThatFailsAndRefusesRangesOutsideAPiece) {
    ASSERT_NO_FATAL_FAILURE(make_set({3000, 3000, 3000}, 1));
    std::filesystem::remove(piece_path(0));
    const auto check = check_recovery_set(files, set, quiet);
    std::vector<std::uint8_t> out(100);

    FaultyFileSystem faulty;
    faulty.fail_read_for("p_2.");
    const auto reader = RebuildingReader::open(faulty, set, check, small_budget);
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(reader->rebuilt(0));
    EXPECT_FALSE(reader->rebuilt(1));
    EXPECT_FALSE(reader->read(0, 0, out));
    EXPECT_EQ(reader->failed_path(), piece_path(1));
    EXPECT_FALSE(reader->read(1, 0, out));
    EXPECT_EQ(reader->failed_path(), piece_path(1));
    // A 100-byte read at 2900 ends exactly at the 3000-byte end of piece 2; at 2901 it would
    // overrun, so it is refused, as are a negative offset and piece index 3.
    EXPECT_TRUE(reader->read(2, 2900, out));
    EXPECT_FALSE(reader->read(2, 2901, out));
    EXPECT_FALSE(reader->read(0, -1, out));
    EXPECT_FALSE(reader->read(3, 0, out));

    // A file that changed size since the check is not read as if it were intact.
    write_file(piece_path(2), "short");
    std::string failed;
    // Opening with the optional out-parameter reports which file no longer matches the earlier
    // check.
    EXPECT_EQ(RebuildingReader::open(files, set, check, small_budget, &failed), nullptr);
    EXPECT_EQ(failed, piece_path(2));
}

TEST_F(RecoveryEdges, AFailedRepairChangesNothing) {
    const struct {
        const char* name;
        std::function<void(FaultyFileSystem&)> fault;
        RepairFailure failure;
        std::string failed;  // file name
    } cases[] = {
        {"rebuilt piece can't be staged", [](auto& f) { f.fail_stage_for("p_2."); },
         RepairFailure::write, "p_2.bin"},
        {"rebuilt recovery piece can't be staged", [](auto& f) { f.fail_stage_for("p_r1."); },
         RepairFailure::write, "p_r1.qrec"},
        {"disk full", [](auto& f) { f.fail_write_after_bytes("p_2.", 10); }, RepairFailure::write,
         "p_2.bin"},
        {"source unreadable", [](auto& f) { f.fail_read_for("p_1."); }, RepairFailure::read,
         "p_1.bin"},
        {"rename fails", [](auto& f) { f.fail_publish_for("p_2."); }, RepairFailure::write,
         "p_2.bin"},
    };
    // Removing piece 1 and corrupting recovery piece 0 leaves two 3000-byte files to rebuild, one
    // data piece and one recovery piece.
    ASSERT_NO_FATAL_FAILURE(make_set({3000, 3000, 1500}, 2));
    std::filesystem::remove(piece_path(1));
    change_one_byte(recovery_path(0));
    const auto check = check_recovery_set(files, set, quiet);
    ASSERT_TRUE(check.repairable());
    const auto before = snapshot();
    // Every fault, whether while staging, writing, reading a source or publishing, must leave no
    // partial file in place.
    for (const auto& c : cases) {
        FaultyFileSystem faulty;
        c.fault(faulty);
        const auto result = repair_recovery_set(faulty, set, check, quiet, small_budget);
        EXPECT_EQ(result.failure, c.failure) << c.name;
        EXPECT_EQ(result.failed_path, dir.file(c.failed)) << c.name;
        EXPECT_EQ(snapshot(), before) << c.name;
    }

    // The two rebuilt files (3000 bytes each) don't fit: refused before staging either.
    FaultyFileSystem small;
    // One byte short of the 6000 needed: the refusal comes before anything is staged and carries a
    // message built from the directory path.
    small.limit_free_space("", 5999);
    const auto no_room = repair_recovery_set(small, set, check, quiet, small_budget);
    EXPECT_EQ(no_room.failure, RepairFailure::no_room);
    EXPECT_EQ(no_room.refusal, std::string(messages::no_room_head) + dir.path() +
                                   messages::no_room_needs + "1" + messages::no_room_has + "0" +
                                   messages::no_room_tail);
    EXPECT_EQ(snapshot(), before);
    // With exactly 6000 bytes free the repair succeeds; the same damage is then reapplied so the
    // later snapshot comparison and the reused check still describe the files.
    small.limit_free_space("", 6000);
    EXPECT_TRUE(repair_recovery_set(small, set, check, quiet, small_budget).ok());
    std::filesystem::remove(piece_path(1));
    change_one_byte(recovery_path(0));

    // A repair cancelled before it starts reports cancelled and stages nothing.
    CancelToken cancel;
    cancel.cancel();
    ProgressMeter meter(nullptr, &cancel);
    EXPECT_EQ(repair_recovery_set(files, set, check, meter, small_budget).failure,
              RepairFailure::cancelled);
    EXPECT_EQ(snapshot(), before);
}

// The check is taken before piece 0 changes, so the repair must verify its sources again; it fails
// with a check failure naming the piece it would have rebuilt.
TEST_F(RecoveryEdges, ASourceChangedSinceTheCheckPutsNothingInPlace) {
    ASSERT_NO_FATAL_FAILURE(make_set({3000, 3000, 3000}, 1));
    std::filesystem::remove(piece_path(2));
    const auto check = check_recovery_set(files, set, quiet);
    change_one_byte(piece_path(0));
    const auto before = snapshot();
    const auto result = repair_recovery_set(files, set, check, quiet, small_budget);
    EXPECT_EQ(result.failure, RepairFailure::check);
    EXPECT_EQ(result.failed_path, piece_path(2));
    EXPECT_EQ(snapshot(), before);
}

// All pieces are made owner-only before removal; the rebuilt piece must come back with the same
// 0600 permission bits.
TEST_F(RecoveryEdges, ARestoredPieceKeepsThePiecesPrivacy) {
    ASSERT_NO_FATAL_FAILURE(make_set({3000, 3000}, 1));
    for (const auto& piece : set.pieces) {
        ::chmod(piece.path.c_str(), 0600);
    }
    std::filesystem::remove(piece_path(1));
    const auto check = check_recovery_set(files, set, quiet);
    ASSERT_TRUE(repair_recovery_set(files, set, check, quiet, small_budget).ok());
    struct stat info {};
    ASSERT_EQ(::stat(piece_path(1).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Keeps a copy of every report in arrival order so tests can inspect the last one.
class RecordingProgress : public ProgressObserver {
  public:
    void report(const ProgressReport& progress) override { reports.push_back(progress); }
    std::vector<ProgressReport> reports;
};

TEST_F(RecoveryEdges, ProgressRunsUpToItsTotal) {
    ASSERT_NO_FATAL_FAILURE(make_set({3000, 3000, 100}, 0));
    RecordingProgress progress;
    ProgressMeter meter(&progress, nullptr);
    ASSERT_TRUE(write_recovery_pieces(files, piece_paths(), recovery_paths(2), 0644, false, meter,
                                      small_budget)
                    .ok());
    ASSERT_GT(progress.reports.size(), 1u);
    EXPECT_EQ(progress.reports.back().step, ProgressStep::recovering);
    // Writing recovery progress ends at 3000, the size of the largest piece.
    EXPECT_EQ(progress.reports.back().done, 3000);
    EXPECT_EQ(progress.reports.back().total, 3000);

    // Describing the new recovery files with their sizes and hashes makes the check include them
    // alongside the data pieces.
    set.recovery = {{recovery_path(0), 3000, hash_of(read_file(recovery_path(0)))},
                    {recovery_path(1), 3000, hash_of(read_file(recovery_path(1)))}};
    progress.reports.clear();
    EXPECT_TRUE(check_recovery_set(files, set, meter).intact());
    ASSERT_FALSE(progress.reports.empty());
    EXPECT_EQ(progress.reports.back().step, ProgressStep::checking);
    // The final check report is at piece 5, matching five files, and its total 12100 is
    // 3000+3000+100 for the pieces plus 3000+3000 for the recovery pieces.
    EXPECT_EQ(progress.reports.back().piece, 5);
    EXPECT_EQ(progress.reports.back().done, 12100);
    EXPECT_EQ(progress.reports.back().total, 12100);
}

}  // namespace
}  // namespace sundrel::testing
