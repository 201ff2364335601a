/*
 * Test doubles and a fixture for driving the split's units one at a time against real files in a
 * temporary folder. MemoryImage serves a source from a string and can fail a read or trip a cancel
 * token at a chosen offset. SplitUnitsTest holds the file system, prompter, backup, undo, meter
 * and token that a PieceWriter is built from. A test makes a SplitRequest with request(), turns it
 * into a plan and must call start() before touching manifest or writer, since both stay null until
 * then.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "engine/base/progress_meter.h"
#include "engine/commands/piece_writer.h"
#include "engine/commands/source_backup.h"
#include "engine/commands/split_plan.h"
#include "engine/commands/split_undo.h"
#include "engine/manifest/piece_manifest.h"
#include "engine/stream/image_stream.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/scripted_prompter.h"
#include "tests/support/temp_dir.h"

namespace sundrel::testing {

// An image from memory that fails its read at a given offset, or cancels the split
// once it reached one.
class MemoryImage : public ImageStream {
  public:
    explicit MemoryImage(std::string bytes) : bytes_(std::move(bytes)) {}
    std::int64_t length() const override { return static_cast<std::int64_t>(bytes_.size()); }
    bool next(std::span<std::uint8_t> out) override {
        // A short read at the end of the bytes counts as failure here, because next demands the
        // whole span.
        const auto got = next_some(out);
        return got && *got == out.size();
    }
    std::optional<std::size_t> next_some(std::span<std::uint8_t> out) override {
        // The fault fires once this read would run past fail_at_: with fail_at(100), a 64-byte
        // read from offset 64 ends at 128 and fails, though it starts before 100.
        if (fail_at_ >= 0 && at_ + out.size() > static_cast<std::size_t>(fail_at_)) {
            return std::nullopt;
        }
        // Cancelling doesn't end this read: the bytes are still copied and counted, so the caller
        // must notice the token on its own.
        if (cancel_at_ >= 0 && at_ >= static_cast<std::size_t>(cancel_at_)) {
            cancel_->cancel();
        }
        // count is never more than what is left, so at_ never passes the end and an exhausted
        // image yields 0.
        const std::size_t count = std::min(out.size(), bytes_.size() - at_);
        std::copy_n(bytes_.data() + at_, count, out.data());
        at_ += count;
        return count;
    }
    void fail_at(std::int64_t offset) { fail_at_ = offset; }
    void cancel_at(std::int64_t offset, CancelToken& cancel) {
        cancel_at_ = offset;
        cancel_ = &cancel;
    }

  private:
    std::string bytes_;
    std::size_t at_ = 0;
    std::int64_t fail_at_ = -1;
    std::int64_t cancel_at_ = -1;
    CancelToken* cancel_ = nullptr;
};

// A split's units over real files in a temporary folder: a plan, its manifest, the undo
// and a piece writer, made by start().
class SplitUnitsTest : public ::testing::Test {
  protected:
    // backup and undo keep references to members declared above them, and members are built in
    // declaration order, so files, prompter and backup are ready when these run.
    SplitUnitsTest() : backup(files, prompter), undo(files, backup) {}

    SplitRequest request(SplitMode mode, const std::string& amount) {
        SplitRequest r;
        r.source_path = dir.file("data.bin");
        r.save_directory = dir.path();
        r.mode = mode;
        // Both texts get the amount, so one request serves the by-count and the by-size mode
        // alike.
        r.count_text = amount;
        r.size_text = amount;
        r.unit_factor = unit_byte;
        r.keyword = "|";
        return r;
    }
    void start(const SplitPlan& made) {
        plan = made;
        manifest = ManifestWriter::start(files, plan.manifest_path, 0644,
                                         static_cast<std::int32_t>(plan.count), plan.source,
                                         false);
        ASSERT_TRUE(manifest);
        // The writer is built over the manifest that start() just opened, which is why manifest is
        // asserted first.
        writer = std::make_unique<PieceWriter>(files, plan, *manifest, undo, meter, 0644);
    }

    TempDir dir;
    FaultyFileSystem files;
    ScriptedPrompter prompter;
    SourceBackup backup;
    CancelToken cancel;
    ProgressMeter meter{nullptr, &cancel};
    SplitUndo undo;
    SplitPlan plan;
    std::unique_ptr<ManifestWriter> manifest;
    std::unique_ptr<PieceWriter> writer;
};

}  // namespace sundrel::testing
