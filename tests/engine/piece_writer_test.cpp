/*
 * Drives a PieceWriter through begin_piece, bytes and end_piece, in that order for each piece, and
 * checks what it leaves behind. After a clean run, the whole-file digest and size must match the
 * source, the manifest's size and hash keys for each piece must match the piece on disk, and the
 * undo must list every piece path. When a file system step fails in the second piece, the test
 * checks the failure kind and path that are returned and the ones last_failure keeps.
 */
#include "engine/commands/piece_writer.h"

#include <gtest/gtest.h>

#include "engine/base/sha256.h"
#include "engine/base/xxh128.h"
#include "engine/manifest/check_data.h"
#include "foundation/text_ops.h"
#include "tests/engine/split_units_fixture.h"

namespace sundrel::testing {
namespace {

using PieceWriterTest = SplitUnitsTest;

// Spans small enough to be hashed in place and large enough to go to the workers, in
// one piece: the manifest records each piece as written, the whole file is hashed in
// order, and the undo knows every piece.
TEST_F(PieceWriterTest, RecordsEachPieceAsWrittenAndHashesTheWhole) {
    // Three MiB of bytes from seed 4, split by count into two pieces of half the size each.
    const std::string bytes = random_bytes(3 << 20, 4);
    start(plan_split(request(SplitMode::by_count, "2"), {}, static_cast<std::int64_t>(bytes.size())));
    const ByteBuffer all = text_to_bytes(bytes);
    const std::size_t half = all.size() / 2;
    // Cut points: 0 to 10 and 10 to 300 KiB are small spans, and 300 KiB to half is the large rest
    // of piece one. The one-byte span from half to half + 1 opens piece two, and the large rest
    // follows. A piece begins at a cut of 0 or half and ends when the next cut is half or the end.
    const std::size_t cuts[] = {0, 10, 300 << 10, half, half + 1, all.size()};
    for (std::size_t i = 0; i + 1 < std::size(cuts); ++i) {
        if (cuts[i] == 0 || cuts[i] == half) {
            ASSERT_TRUE(writer->begin_piece().ok());
        }
        ASSERT_TRUE(writer->bytes(std::span(all).subspan(cuts[i], cuts[i + 1] - cuts[i])).ok());
        if (cuts[i + 1] == half || cuts[i + 1] == all.size()) {
            ASSERT_TRUE(writer->end_piece().ok());
        }
    }
    // The wait comes before the digest and size are read, so that spans handed to the workers are
    // done first.
    writer->wait();
    EXPECT_EQ(writer->whole_digest().finish_hex(), sha256_of(bytes));
    EXPECT_EQ(writer->whole_size(), static_cast<std::int64_t>(all.size()));
    // The manifest is finished before it is loaded back from disk; until then the keys checked
    // below are not read from the file.
    ASSERT_TRUE(manifest->finish());
    const auto written = PieceManifest::load(plan.manifest_path);
    for (std::int64_t n = 1; n <= 2; ++n) {
        const std::string piece = read_file(plan.piece_path(n));
        // Each piece's recorded size is its length on disk, and its recorded hash is the xxh128 of
        // those same bytes, as text.
        EXPECT_EQ(written.value(piece_size_key(n)), std::to_string(piece.size()));
        EXPECT_EQ(written.value(piece_hash_key(n)), xxh128_hex(text_to_bytes(piece)));
    }
    // Both piece paths are listed in piece order.
    EXPECT_EQ(undo.written(), (std::vector<std::string>{plan.piece_path(1), plan.piece_path(2)}));
}

// Each failure says what failed and where, and is kept for a feeder that was only told
// to stop.
TEST_F(PieceWriterTest, TellsWhichStepFailedAndWhere) {
    struct Case {
        const char* name;
        std::function<void(FaultyFileSystem&)> fault;
        StepFailure failure;
        bool names_piece_two;
    };
    // Every case fails only on files named with _2. Piece one is therefore written whole, and the
    // failure must name piece two's path.
    const Case cases[] = {
        {"the second piece can't be made", [](FaultyFileSystem& f) { f.fail_create_for("_2"); },
         StepFailure::write, true},
        {"the disk fills in the second piece",
         [](FaultyFileSystem& f) { f.fail_write_after_bytes("_2", 5); }, StepFailure::write,
         true},
        {"the second piece can't be closed",
         [](FaultyFileSystem& f) { f.fail_finish_for("_2"); }, StepFailure::write, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaultyFileSystem faulty;
        c.fault(faulty);
        // A 20-byte source in two pieces, matching the two runs of ten bytes below.
        const SplitPlan made = plan_split(request(SplitMode::by_count, "2"), {}, 20);
        auto written = ManifestWriter::start(faulty, made.manifest_path, 0644, 2, made.source, false);
        SplitUndo written_files(faulty, backup);
        PieceWriter pieces(faulty, made, *written, written_files, meter, 0644);
        const ByteBuffer ten(10, 7);
        StepResult result;
        // Stops at the first failed step. A default StepResult must count as ok here, or no step
        // would run at all.
        for (int n = 1; n <= 2 && result.ok(); ++n) {
            for (const auto& step : std::vector<std::function<StepResult()>>{
                     [&] { return pieces.begin_piece(); }, [&] { return pieces.bytes(ten); },
                     [&] { return pieces.end_piece(); }}) {
                result = step();
                if (!result.ok()) {
                    break;
                }
            }
        }
        EXPECT_EQ(result.failure, c.failure);
        EXPECT_EQ(result.failed_path, c.names_piece_two ? made.piece_path(2) : "");
        // last_failure keeps the same path that the failing step returned.
        EXPECT_EQ(pieces.last_failure().failed_path, result.failed_path);
    }
}

}  // namespace
}  // namespace sundrel::testing
