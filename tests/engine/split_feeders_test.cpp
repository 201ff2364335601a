/*
 * Checks that the feeders cut a MemoryImage into piece files. Fixed pieces follow a by-count plan,
 * stream pieces are cut by size until numbered names would need another digit, and keyword parts
 * are checked against a count taken beforehand. Each test plans with plan_split, then feeds
 * through a PieceWriter and ProgressMeter. These come from the fixture's start() or are built by
 * hand over a FaultyFileSystem, so a read fault, a cancel or a failed file creation can be
 * injected and the StepResult's failure kind checked.
 */
#include "engine/commands/split_feeders.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/engine/split_units_fixture.h"

namespace sundrel::testing {
namespace {

using SplitFeedersTest = SplitUnitsTest;

// The pieces hold the image cut where the plan says, across block boundaries.
TEST_F(SplitFeedersTest, FixedPiecesCarryTheImageWhole) {
    // (3 << 20) + 5 is 3145733 bytes, which three does not divide, so the pieces cannot all be
    // equal.
    const std::string bytes = random_bytes((3 << 20) + 5, 2);
    start(plan_split(request(SplitMode::by_count, "3"), {}, static_cast<std::int64_t>(bytes.size())));
    MemoryImage image(bytes);
    ASSERT_TRUE(feed_fixed_pieces(image, plan, *writer, meter).ok());
    std::string joined;
    for (std::int64_t n = 1; n <= 3; ++n) {
        joined += read_file(plan.piece_path(n));
    }
    EXPECT_EQ(joined, bytes);
    // Integer division gives 3145733 / 3 = 1048577 bytes for piece one; the join check above shows
    // the two leftover bytes still land in a later piece.
    EXPECT_EQ(std::filesystem::file_size(plan.piece_path(1)), bytes.size() / 3);
}

// However a feed stops, it says why: the image, the user or the writer.
TEST_F(SplitFeedersTest, AFeedStopsWithItsReason) {
    // An offset of -1 turns that fault off, since only values >= 0 are applied; a null unwritable
    // means every file can be created, otherwise the text is handed to fail_create_for.
    struct Case {
        const char* name;
        std::int64_t fail_at;
        std::int64_t cancel_at;
        const char* unwritable;
        StepFailure failure;
    };
    const Case cases[] = {
        {"the image can't be read in piece two", 2 << 20, -1, nullptr, StepFailure::read},
        {"the user cancels in piece two", -1, (5 << 20) / 4, nullptr, StepFailure::cancelled},
        {"piece two can't be made", -1, -1, "_2", StepFailure::write},
    };
    // 5 << 20 bytes in four pieces gives 1310720 bytes each, so piece two spans offsets 1310720 to
    // 2621439; the read fault at 2 << 20 and the cancel at exactly 1310720 both fall inside it.
    const std::string bytes = random_bytes(5 << 20, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh file system per case keeps one case's create fault from reaching the next.
        FaultyFileSystem faulty;
        if (c.unwritable != nullptr) {
            faulty.fail_create_for(c.unwritable);
        }
        CancelToken stop;
        // The meter and the image share the same CancelToken, so a cancel fired by the image is
        // what the feed sees.
        ProgressMeter counted(nullptr, &stop);
        const SplitPlan made = plan_split(request(SplitMode::by_count, "4"), {},
                                          static_cast<std::int64_t>(bytes.size()));
        auto written = ManifestWriter::start(faulty, made.manifest_path, 0644, 4, made.source, false);
        SplitUndo written_files(faulty, backup);
        PieceWriter pieces(faulty, made, *written, written_files, counted, 0644);
        MemoryImage image(bytes);
        if (c.fail_at >= 0) {
            image.fail_at(c.fail_at);
        }
        if (c.cancel_at >= 0) {
            image.cancel_at(c.cancel_at, stop);
        }
        const StepResult result = feed_fixed_pieces(image, made, pieces, counted);
        EXPECT_EQ(result.failure, c.failure);
        // Each case stops after piece two was begun, so exactly two pieces are counted whatever
        // the reason.
        EXPECT_EQ(pieces.pieces(), 2);
    }
}

// A stream whose numbered names would outgrow their width stops before the piece that
// would, with nothing failed: the command then refuses and undoes.
TEST_F(SplitFeedersTest, AStreamStopsBeforeItsNamesOutgrowTheirWidth) {
    AppOptions numbered;
    numbered.numbered_pieces = true;
    SplitRequest asked = request(SplitMode::by_size, "1");
    // A source size of -1 makes the plan a stream, and numbered pieces give its names a fixed
    // width.
    start(plan_split(asked, numbered, -1));
    MemoryImage image(random_bytes(1000, 5));
    const StreamFeed feed = feed_stream_pieces(image, plan, *writer, meter);
    EXPECT_TRUE(feed.result.ok());
    EXPECT_EQ(feed.overflow, StreamOverflow::names_outgrown);
    // Expecting 999 pieces from 1000 bytes means each piece here holds one byte; the thousandth
    // would need a fourth digit, so the feed stops just before it.
    EXPECT_EQ(writer->pieces(), 999);
}

// A stream's pieces are S bytes each and the rest, however the stream comes.
TEST_F(SplitFeedersTest, AStreamIsCutAsItComes) {
    // 2097252 bytes in 1048576-byte pieces leaves two full pieces and a third of 100 bytes.
    const std::string bytes = random_bytes((2 << 20) + 100, 6);
    start(plan_split(request(SplitMode::by_size, std::to_string(1 << 20)), {}, -1));
    MemoryImage image(bytes);
    const StreamFeed feed = feed_stream_pieces(image, plan, *writer, meter);
    ASSERT_TRUE(feed.result.ok());
    EXPECT_EQ(writer->pieces(), 3);
    EXPECT_EQ(read_file(plan.piece_path(1)) + read_file(plan.piece_path(2)) +
                  read_file(plan.piece_path(3)),
              bytes);
}

// The keyword's parts, counted first; a source that changed between the passes gives
// other parts than counted, which is a read failure.
TEST_F(SplitFeedersTest, KeywordPartsMatchTheirCountOrFail) {
    // The text is 14 bytes, the size given to each plan below; its separators give the parts one,
    // two, an empty one and three.
    const std::string text = "one|two||three";
    {
        MemoryImage counting(text);
        const SplitPlan counted_plan = plan_split(request(SplitMode::by_keyword, ""), {}, 14);
        EXPECT_EQ(count_keyword_parts(counting, counted_plan, meter), 4);
    }
    // A count of 4 matches the text; 3 stands for a source that changed after counting, so the
    // fourth part has no slot and the feed fails as a read.
    for (const std::int64_t counted : {4, 3}) {
        SCOPED_TRACE(counted);
        FaultyFileSystem fresh;
        const SplitPlan made =
            plan_split(request(SplitMode::by_keyword, ""), {}, 14, counted);
        auto written = ManifestWriter::start(fresh, made.manifest_path, 0644,
                                             static_cast<std::int32_t>(counted), made.source, false);
        SplitUndo written_files(fresh, backup);
        PieceWriter pieces(fresh, made, *written, written_files, meter, 0644);
        MemoryImage image(text);
        const StepResult result = feed_keyword_parts(image, made, pieces, meter);
        EXPECT_EQ(result.failure, counted == 4 ? StepFailure::none : StepFailure::read);
        if (counted == 4) {
            // The empty part between the two separators is still a piece, written as an empty
            // file.
            EXPECT_EQ(read_file(made.piece_path(3)), "");
            EXPECT_EQ(read_file(made.piece_path(4)), "three");
        }
    }
}

}  // namespace
}  // namespace sundrel::testing
