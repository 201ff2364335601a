#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "engine/base/block_pump.h"
#include "engine/base/file_system.h"
#include "engine/base/progress_meter.h"
#include "engine/base/step_failure.h"
#include "engine/base/work_queue.h"
#include "engine/recovery/piece_read_hashes.h"
#include "engine/recovery/recovery_coder.h"
#include "engine/recovery/recovery_outputs.h"
#include "engine/recovery/recovery_writer.h"

namespace sundrel {

// What the stripes being coded beside the pieces may hold: two blocks of k + r stripes.
inline constexpr std::int64_t source_recovery_budget = std::int64_t{6} << 20;

// Recovery pieces coded from the source while its pieces are written, for pieces that
// are consecutive ranges of the source as it is on disk: the pieces are never read back.
// The command's loop hands stripes on in step with the pieces it writes; the coding
// worker reads each stripe's fragments at their offsets in the source, codes them, and
// appends and hashes the recovery bytes. Two blocks of the budget go round a pump of
// their own, so the loop waits only when the worker falls behind. The worker hashes
// every piece's bytes as it read them too: the source read twice must have given the
// same bytes both times, or the recovery pieces would not rebuild the pieces.
//
// Dropped before finish() succeeded, it waits for the worker and removes the recovery
// pieces it created.
class SourceRecovery {
  public:
    // Piece i is [piece_ends[i - 1], piece_ends[i]) of `source` (the first begins at 0);
    // `source` outlives this. Throws std::invalid_argument when the counts don't fit
    // RecoveryCoder::fits().
    SourceRecovery(FileSystem& files, InputFile& source, std::span<const std::int64_t> piece_ends,
                   std::span<const std::string> recovery_paths,
                   std::int64_t memory_budget = source_recovery_budget);
    ~SourceRecovery();
    SourceRecovery(const SourceRecovery&) = delete;
    SourceRecovery& operator=(const SourceRecovery&) = delete;

    // Creates the recovery pieces with `permissions` less the umask, none of them one of
    // `pieces` (the paths the pieces will have). A write failure names the one that
    // could not be.
    StepResult start(std::span<const std::string> pieces, std::uint32_t permissions);

    // Hands on the stripes due once the pieces hold the source's first `written` bytes,
    // each counted on `meter` as its share of one recovery piece's bytes. A failure of
    // a stripe handed on before: the source short, or a recovery piece not written.
    StepResult keep_pace(std::int64_t written, ProgressMeter& meter);

    // Once every piece is written, `piece_hashes` the XXH3-128 of each as written: hands
    // on the stripes left, waits for the worker and closes the recovery pieces (`durable`
    // syncs each first), told as step recovering. Cancel is looked at before each stripe
    // and at the end. A read failure, with no reason, when the bytes coded are not those
    // the pieces hold: the source changed between the two reads.
    RecoveryWriteResult finish(bool durable, ProgressMeter& meter,
                               std::span<const std::string> piece_hashes);

  private:
    void hand_on(ProgressMeter& meter);
    StepResult stopped();

    std::vector<std::unique_ptr<InputFile>> pieces_;  // views of the source
    const std::int64_t source_length_;
    const RecoveryCoder coder_;
    const std::size_t k_;
    const std::size_t r_;
    std::int64_t length_ = 0;  // of the largest piece: of every recovery piece
    std::int64_t stripe_ = 0;  // bytes of each fragment per stripe
    std::int64_t stripes_ = 0;
    std::int64_t handed_ = 0;
    std::int64_t counted_ = 0;  // recovery bytes told to the meter
    RecoveryOutputs outputs_;
    // Fed by the worker, asked once it is done.
    PieceReadHashes read_hashes_;
    // Set by the worker when the source fell short, with the reason.
    std::atomic<bool> unread_{false};
    std::error_code read_error_;
    // After what its work touches, so it is gone, that work done, before them.
    WorkQueue coding_;
    std::unique_ptr<BlockPump> pump_;
};

}  // namespace sundrel
