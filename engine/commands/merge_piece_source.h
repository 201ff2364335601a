#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/progress_meter.h"
#include "engine/commands/merge_plan.h"
#include "engine/commands/merge_recovery.h"
#include "engine/commands/set_cleanup.h"
#include "engine/stream/piece_streamer.h"

namespace sundrel {

// Where a merge's pieces come from. A merge picks one and joins every piece through it.
class MergePieceSource {
  public:
    virtual ~MergePieceSource() = default;
    // The bytes the join streams in all.
    virtual std::int64_t total() const = 0;
    // Piece `index`'s (0-based) bytes to `sink`, and how the piece came out.
    // `whole`, when given, is fed the piece's bytes as the sink is (see PieceStreamer).
    virtual PieceState stream(std::int32_t index, const PieceStreamer::Sink& sink,
                              Digest* whole) = 0;
};

// The pieces as they are on disk, each checked against its record as it passes; what a
// piece was found to be is noted in `listed` for the clean-up after the merge.
class PiecesAsTheyAre final : public MergePieceSource {
  public:
    PiecesAsTheyAre(const MergePlan& plan, std::vector<ListedFile>& listed, FileSystem& files,
                    ProgressMeter& meter, std::int64_t total)
        : plan_(plan), listed_(listed), streamer_(files, meter), total_(total) {}

    std::int64_t total() const override { return total_; }
    PieceState stream(std::int32_t index, const PieceStreamer::Sink& sink, Digest* whole) override;

  private:
    const MergePlan& plan_;
    std::vector<ListedFile>& listed_;
    PieceStreamer streamer_;
    const std::int64_t total_;
};

// The pieces with the lost ones rebuilt from the recovery pieces, once `recovery` is
// open (MergeRecovery::open_rebuilt).
class RebuiltPieces final : public MergePieceSource {
  public:
    RebuiltPieces(MergeRecovery& recovery, ProgressMeter& meter)
        : recovery_(recovery), meter_(meter) {}

    std::int64_t total() const override { return recovery_.pieces_total(); }
    PieceState stream(std::int32_t index, const PieceStreamer::Sink& sink, Digest* whole) override {
        return recovery_.stream(index, sink, whole, meter_);
    }

  private:
    MergeRecovery& recovery_;
    ProgressMeter& meter_;
};

}  // namespace sundrel
