// Recovery pieces coded from the source while its pieces are written: the same bytes as
// coded over the pieces read back, however the loop paces them, and nothing left behind
// when anything goes wrong.
#include "engine/recovery/source_recovery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "engine/base/file_error.h"
#include "tests/engine/recovery_fixture.h"

namespace sundrel::testing {
namespace {

class SourceRecoveryTest : public RecoveryFixture {
  protected:
    std::string source_path() const { return dir.file("whole.bin"); }
    std::string beside_path(std::size_t i) const {
        return dir.file("whole_r" + std::to_string(i + 1) + ".qrec");
    }
    std::vector<std::string> beside_paths(std::size_t count) const {
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < count; ++i) {
            paths.push_back(beside_path(i));
        }
        return paths;
    }
    // Each piece's hash as its writer took it.
    std::vector<std::string> piece_hashes() const {
        std::vector<std::string> hashes;
        for (const FileCheckEntry& piece : set.pieces) {
            hashes.push_back(piece.hash);
        }
        return hashes;
    }
    std::vector<std::string> piece_paths() const {
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < set.pieces.size(); ++i) {
            paths.push_back(piece_path(i));
        }
        return paths;
    }

    // The pieces of make_set() one after the other as the source, and where each ends.
    void make_source() {
        std::string whole;
        for (const FileCheckEntry& piece : set.pieces) {
            whole += originals[piece.path];
            ends.push_back(static_cast<std::int64_t>(whole.size()));
        }
        write_file(source_path(), whole);
        source = files.open_read(source_path());
        ASSERT_NE(source, nullptr);
    }

    std::unique_ptr<SourceRecovery> started(FileSystem& on, std::size_t recovery,
                                            std::int64_t budget) {
        auto coding =
            std::make_unique<SourceRecovery>(on, *source, ends, beside_paths(recovery), budget);
        const StepResult start = coding->start(piece_paths(), 0644);
        EXPECT_TRUE(start.ok()) << start.failed_path;
        return coding;
    }

    // Tells the coding the source written in steps of `step` bytes, as the loop that
    // writes the pieces does; 0 tells nothing before the end.
    StepResult pace(SourceRecovery& coding, std::int64_t step, ProgressMeter& meter) {
        for (std::int64_t written = step; step > 0 && written < ends.back() + step;
             written += step) {
            if (StepResult paced = coding.keep_pace(std::min(written, ends.back()), meter);
                !paced.ok()) {
                return paced;
            }
        }
        return {};
    }

    std::vector<std::string> leftovers(std::size_t recovery) const {
        std::vector<std::string> left;
        for (const std::string& path : beside_paths(recovery)) {
            if (std::filesystem::exists(path)) {
                left.push_back(path);
            }
        }
        return left;
    }

    std::vector<std::int64_t> ends;
    std::unique_ptr<InputFile> source;
};

class CountingProgress : public ProgressObserver {
  public:
    void report(const ProgressReport& progress) override { reports.push_back(progress); }
    std::vector<ProgressReport> reports;
};

TEST_F(SourceRecoveryTest, CodesTheBytesThatThePiecesReadBackGive) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> sizes;
        int recovery;
        std::int64_t budget;  // of the coding beside the pieces
        std::int64_t step;    // of the loop's pace; 0: all at the end
    } cases[] = {
        {"equal pieces, many stripes", {1000, 1000, 1000}, 1, 4096, 100},
        {"the last piece larger", {2501, 2501, 2501, 2504}, 2, 4096, 1000},
        {"the last piece shorter", {4096, 4096, 808}, 3, 8192, 4096},
        {"one stripe", {3000, 3000, 100}, 2, source_recovery_budget, 512},
        {"all at the end", {5000, 5000}, 1, 4096, 0},
        {"paced in one step", {777, 777, 777, 778}, 2, 4096, 1 << 20},
        {"many pieces", std::vector<std::int64_t>(20, 333), 5, 1 << 16, 1000},
        {"one-byte pieces", {1, 1, 1}, 2, 4096, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set = {};
        originals.clear();
        ends.clear();
        source.reset();
        ASSERT_NO_FATAL_FAILURE(make_set(c.sizes, c.recovery));
        ASSERT_NO_FATAL_FAILURE(make_source());
        const auto recovery = static_cast<std::size_t>(c.recovery);
        const auto coding = started(files, recovery, c.budget);
        ASSERT_TRUE(pace(*coding, c.step, quiet).ok());
        const RecoveryWriteResult written = coding->finish(false, quiet, piece_hashes());
        ASSERT_TRUE(written.ok()) << written.failed_path;
        ASSERT_EQ(written.recovery.size(), recovery);
        for (std::size_t i = 0; i < recovery; ++i) {
            EXPECT_EQ(read_file(beside_path(i)), originals[recovery_path(i)]) << i;
            EXPECT_EQ(written.recovery[i].path, beside_path(i));
            EXPECT_EQ(written.recovery[i].size, set.fragment_length());
            EXPECT_EQ(written.recovery[i].hash, set.recovery[i].hash);
        }
    }
}

// The meter hears of one recovery piece's bytes in all, in step with the source, and the
// end is told as the recovering step.
TEST_F(SourceRecoveryTest, CountsOneRecoveryPieceOnTheMeter) {
    ASSERT_NO_FATAL_FAILURE(make_set({3000, 3000, 1200}, 0));
    ASSERT_NO_FATAL_FAILURE(make_source());
    CountingProgress progress;
    ProgressMeter meter(&progress, nullptr);
    const auto coding = started(files, 2, 4096);
    ASSERT_TRUE(coding->keep_pace(ends.back() / 2, meter).ok());
    ASSERT_FALSE(progress.reports.empty());
    const std::int64_t halfway = progress.reports.back().done;
    EXPECT_GT(halfway, 0);
    EXPECT_LT(halfway, 3000);
    ASSERT_TRUE(coding->finish(false, meter, piece_hashes()).ok());
    EXPECT_EQ(progress.reports.back().step, ProgressStep::recovering);
    EXPECT_EQ(progress.reports.back().done, 3000);
}

// However it stops, no recovery piece stays, and the failure says why.
TEST_F(SourceRecoveryTest, LeavesNoRecoveryPieceWhenItStops) {
    struct Case {
        const char* name;
        std::function<void(FaultyFileSystem&)> fault;
        StepFailure failure;
        std::string failed;  // the path named
        bool cancel = false;
    } cases[] = {
        {"the source falls short", [](auto& f) { f.fail_read_for("whole.bin"); }, StepFailure::read,
         ""},
        {"disk full", [](auto& f) { f.fail_write_after_bytes("whole_r2.", 100); },
         StepFailure::write, "whole_r2.qrec"},
        {"close fails", [](auto& f) { f.fail_finish_for("whole_r1."); }, StepFailure::write,
         "whole_r1.qrec"},
        {"cancelled", [](auto&) {}, StepFailure::cancelled, "", true},
    };
    ASSERT_NO_FATAL_FAILURE(make_set({3000, 3000, 3000, 10}, 0));
    ASSERT_NO_FATAL_FAILURE(make_source());
    const auto before = snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaultyFileSystem faulty;
        c.fault(faulty);
        source = faulty.open_read(source_path());
        ASSERT_NE(source, nullptr);
        CancelToken token;
        ProgressMeter meter(nullptr, &token);
        const auto coding = started(faulty, 2, 4096);
        const StepResult paced = pace(*coding, 500, meter);
        if (c.cancel) {
            token.cancel();
        }
        const RecoveryWriteResult written = coding->finish(true, meter, piece_hashes());
        // A failure seen while pacing is the one finish() tells.
        EXPECT_TRUE(paced.ok() || paced.failure == c.failure);
        EXPECT_EQ(written.failure, c.failure);
        EXPECT_EQ(written.failed_path, c.failed.empty() ? "" : dir.file(c.failed));
        EXPECT_TRUE(leftovers(2).empty());
        EXPECT_EQ(snapshot(), before);
    }
}

// The source read for the coding is not what the pieces hold: whichever piece the
// change is in, at its first or last byte or one a stripe pads, the coding stops as a
// read failure with no reason of the system's, and no recovery piece stays.
TEST_F(SourceRecoveryTest, BytesReadOtherThanThePiecesHoldStopIt) {
    struct Case {
        const char* name;
        std::int64_t changed;  // offset in the source
    };
    ASSERT_NO_FATAL_FAILURE(make_set({3000, 3000, 3000, 10}, 0));
    ASSERT_NO_FATAL_FAILURE(make_source());
    const Case cases[] = {
        {"the first byte", 0},
        {"the last byte of the first piece", 2999},
        {"in the middle, a later stripe", 4500},
        {"the short last piece", 9005},
        {"the last byte", 9009},
    };
    const auto before = snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaultyFileSystem changing;
        // The pieces' hashes are of the first read; the coding's is the second.
        changing.change_after_first_read("whole.bin", c.changed);
        source = changing.open_read(source_path());
        ASSERT_NE(source, nullptr);
        std::vector<std::uint8_t> first(1);
        ASSERT_TRUE(source->read_at(c.changed, first));
        const auto coding = started(changing, 2, 4096);
        ASSERT_TRUE(pace(*coding, 700, quiet).ok());
        note_file_error(std::make_error_code(std::errc::io_error));
        const RecoveryWriteResult written = coding->finish(false, quiet, piece_hashes());
        EXPECT_EQ(written.failure, StepFailure::read);
        EXPECT_EQ(written.failed_path, "");
        EXPECT_EQ(take_file_error_text(), "");
        EXPECT_TRUE(leftovers(2).empty());
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(SourceRecoveryTest, DroppedUnfinishedItRemovesWhatItCreated) {
    ASSERT_NO_FATAL_FAILURE(make_set({40000, 40000}, 0));
    ASSERT_NO_FATAL_FAILURE(make_source());
    {
        const auto coding = started(files, 3, 4096);
        ASSERT_TRUE(coding->keep_pace(ends.back() / 3, quiet).ok());
        EXPECT_EQ(leftovers(3).size(), 3u);
    }
    EXPECT_TRUE(leftovers(3).empty());
}

// Creating a recovery piece empties its file: one that is a piece, by name or by a link,
// or that can't be created, is refused before anything is written.
TEST_F(SourceRecoveryTest, RefusesToStartOverAPieceOrWhenOneCantBeCreated) {
    ASSERT_NO_FATAL_FAILURE(make_set({3000, 3000}, 0));
    ASSERT_NO_FATAL_FAILURE(make_source());
    ASSERT_EQ(::link(piece_path(1).c_str(), beside_path(1).c_str()), 0);
    const auto before = snapshot();
    FaultyFileSystem faulty;
    faulty.fail_create_for("whole_r1.");
    struct Case {
        const char* name;
        FileSystem& on;
        std::vector<std::string> recovery;
        std::string failed;
    } cases[] = {
        {"a piece by name", files, {beside_path(0), piece_path(0)}, piece_path(0)},
        {"a piece by a link", files, {beside_path(0), beside_path(1)}, beside_path(1)},
        {"can't be created", faulty, {beside_path(2), beside_path(0)}, beside_path(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SourceRecovery coding(c.on, *source, ends, c.recovery, 4096);
        const StepResult start = coding.start(piece_paths(), 0644);
        EXPECT_EQ(start.failure, StepFailure::write);
        EXPECT_EQ(start.failed_path, c.failed);
        EXPECT_EQ(snapshot(), before);
    }
}

}  // namespace
}  // namespace sundrel::testing
