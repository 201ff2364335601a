/*
 * Writes recovery pieces over pieces already on disk. Every piece is opened to find the longest.
 * The recovery pieces are then created, and StripeCoding drives a two-block BlockPump. Its fill
 * step reads one stripe of every piece into a block, and its hand-on step queues that block on the
 * WorkQueue to be coded and appended. A read failure comes back as the index of the unread piece,
 * which write_recovery_pieces turns into a path. A failed append stays in RecoveryOutputs, which
 * hand_on checks before each block.
 */
#include "engine/recovery/recovery_writer.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "engine/base/block_pump.h"
#include "engine/base/work_queue.h"
#include "engine/recovery/recovery_coder.h"
#include "engine/recovery/recovery_outputs.h"
#include "engine/recovery/recovery_stripes.h"

namespace sundrel {

namespace {

using Failure = RecoveryWriteResult::Failure;

// Builds a result that holds only the failure and the path it names, so recovery stays empty.
RecoveryWriteResult failed(Failure failure, std::string path) {
    RecoveryWriteResult result;
    result.failure = failure;
    result.failed_path = std::move(path);
    return result;
}

// Codes the pieces stripe by stripe into the recovery pieces through the pump: stripe
// s + 1 is read into one block while stripe s is coded, written and hashed from the other
// on the worker. A block counts as k + r times its stripe's bytes in the pump's run.
class StripeCoding {
  public:
    struct Outcome {
        Failure failure = Failure::none;
        // Meaningful only when failure is read; a cancel leaves it 0.
        std::size_t index = 0;  // the piece not read
    };

    StripeCoding(const RecoveryCoder& coder, std::vector<std::unique_ptr<InputFile>>& pieces,
                 RecoveryOutputs& outputs, std::int64_t length)
        : coder_(coder),
          pieces_(pieces),
          outputs_(outputs),
          k_(pieces.size()),
          r_(outputs.size()),
          length_(length) {}

    // The pump runs over length_ * (k + r) bytes, so a position in it is k + r times the offset
    // within each piece. Example: k = 3, r = 2, length 2500, stripe 1000 gives blocks at 0, 5000
    // and 10000, which are read at piece offsets 0, 1000 and 2000; the last holds 2500 bytes, a
    // 500-byte stripe.
    Outcome run(ProgressMeter& meter, std::int64_t memory_budget) {
        const auto fragments = static_cast<std::int64_t>(k_ + r_);
        // Two blocks of half the budget each.
        const std::int64_t stripe =
            recovery_stripe_size(static_cast<int>(k_ + r_), length_, memory_budget / 2);
        BlockPump pump({&coding_}, 2, static_cast<std::size_t>(fragments * stripe), &meter, 0,
                       BlockPump::Counting::none);
        const BlockPump::End end = pump.run(
            length_ * fragments,
            [this](std::int64_t at, std::span<std::uint8_t> block) { return read(at, block); },
            [this, &meter](BlockPump::Block& block, std::size_t got) {
                return hand_on(block.room(got), meter);
            });
        // Drained before the outcome is judged, so the queued coding jobs have ended before
        // unread_ or outputs_ are looked at.
        pump.drain();
        if (end == BlockPump::End::cancelled) {
            return {Failure::cancelled, 0};
        }
        if (end == BlockPump::End::fill_failed) {
            return {Failure::read, unread_};
        }
        // A failed append is not an Outcome failure here. The final full report is skipped, and
        // the failure is left in outputs_.
        if (!outputs_.failed()) {
            meter.report_step(ProgressStep::recovering, 0, static_cast<std::int32_t>(r_), length_,
                              length_);
        }
        return {};
    }

  private:
    // Returning no size ends the pump with fill_failed, and unread_ keeps the index of the piece
    // that failed for run.
    std::optional<std::size_t> read(std::int64_t at, std::span<std::uint8_t> block) {
        const StripeView view(block, k_, r_);
        if (const auto unread = view.read(pieces_, at / static_cast<std::int64_t>(k_ + r_))) {
            unread_ = *unread;
            return std::nullopt;
        }
        return block.size();
    }

    // Refuses the block once an earlier append has failed. Progress is reported with coded_ before
    // this block is counted, so it lags one stripe until the final report in run.
    bool hand_on(std::span<std::uint8_t> block, ProgressMeter& meter) {
        if (outputs_.failed()) {
            return false;
        }
        meter.report_step(ProgressStep::recovering, 0, static_cast<std::int32_t>(r_), coded_,
                          length_);
        const StripeView view(block, k_, r_);
        coded_ += static_cast<std::int64_t>(view.bytes());
        // The result of code_and_write is dropped. A failed append shows instead through
        // outputs_.failed(), which is checked at the next block and after the run.
        coding_.submit([this, view] { view.code_and_write(coder_, outputs_); });
        return true;
    }

    const RecoveryCoder& coder_;
    std::vector<std::unique_ptr<InputFile>>& pieces_;
    RecoveryOutputs& outputs_;
    const std::size_t k_;
    const std::size_t r_;
    const std::int64_t length_;
    std::size_t unread_ = 0;
    std::int64_t coded_ = 0;
    // Last: gone, its work finished, before what that work touches.
    WorkQueue coding_;
};

}  // namespace

RecoveryWriteResult write_recovery_pieces(FileSystem& files,
                                          std::span<const std::string> piece_paths,
                                          std::span<const std::string> recovery_paths,
                                          std::uint32_t permissions, bool durable,
                                          ProgressMeter& meter, std::int64_t memory_budget) {
    // Built first, so counts that don't fit RecoveryCoder::fits() throw before any piece is opened
    // or any recovery piece is created.
    const RecoveryCoder coder(static_cast<int>(piece_paths.size()),
                              static_cast<int>(recovery_paths.size()));
    std::vector<std::unique_ptr<InputFile>> pieces;
    std::int64_t length = 0;
    for (const auto& path : piece_paths) {
        auto piece = files.open_read(path);
        if (!piece) {
            return failed(Failure::read, path);
        }
        // Every recovery piece is as long as the longest piece, and shorter pieces are read as
        // padded with zeros up to this length.
        length = std::max(length, piece->size());
        pieces.push_back(std::move(piece));
    }

    // Whatever goes wrong from here on, no half-written recovery piece stays behind.
    RecoveryOutputs outputs(files, recovery_paths);
    if (!outputs.create(piece_paths, permissions)) {
        return failed(Failure::write, outputs.failed_path());
    }
    StripeCoding coding(coder, pieces, outputs, length);
    const StripeCoding::Outcome coded = coding.run(meter, memory_budget);
    if (coded.failure != Failure::none) {
        // Only a read failure names a path: the piece at the unread index. A cancel names none.
        return failed(coded.failure,
                      coded.failure == Failure::read ? piece_paths[coded.index] : std::string());
    }
    // Closes the recovery pieces at length bytes each. An empty result is reported as a write
    // failure of outputs.failed_path().
    auto entries = outputs.finish(durable, length);
    if (!entries) {
        return failed(Failure::write, outputs.failed_path());
    }
    RecoveryWriteResult result;
    result.recovery = std::move(*entries);
    return result;
}

}  // namespace sundrel
