/*
 * Codes recovery pieces from the source file itself instead of from the written pieces. Each piece
 * is a SourceRange view of its byte range of the source. hand_on fills a pump block with one
 * stripe of every view through a job on coding_, and that job also hashes the bytes into
 * read_hashes_ and codes and appends the recovery bytes. keep_pace spreads these jobs over the
 * caller's writing. A worker read failure is signalled through unread_, with its reason in
 * read_error_, and a write failure through outputs_. stopped() and finish() turn either one into a
 * result after draining the pump.
 */
#include "engine/recovery/source_recovery.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "engine/base/file_error.h"
#include "engine/recovery/recovery_stripes.h"

namespace sundrel {
namespace {

// A piece as the range of the source it is cut from: read where the source holds it.
class SourceRange : public InputFile {
  public:
    SourceRange(InputFile& source, std::int64_t begin, std::int64_t end)
        : source_(source), begin_(begin), size_(end - begin) {}
    std::int64_t size() const override { return size_; }
    std::uint32_t permissions() const override { return source_.permissions(); }
    // Offsets are not clipped at size_ here. StripeView::read treats bytes past a piece's size()
    // as zeros, so each stripe takes only its own range's bytes.
    bool read_at(std::int64_t offset, std::span<std::uint8_t> out) override {
        return source_.read_at(begin_ + offset, out);
    }

  private:
    InputFile& source_;
    std::int64_t begin_;
    std::int64_t size_;
};

RecoveryWriteResult recovery_failed(StepFailure failure, std::string path = {}) {
    RecoveryWriteResult result;
    result.failure = failure;
    result.failed_path = std::move(path);
    return result;
}

// The pieces as the ranges of `source` they are cut from.
std::vector<std::unique_ptr<InputFile>> ranges_of(InputFile& source,
                                                  std::span<const std::int64_t> piece_ends) {
    // Example: piece_ends {100, 250, 300} gives ranges [0, 100), [100, 250) and [250, 300), of
    // 100, 150 and 50 bytes.
    std::vector<std::unique_ptr<InputFile>> pieces;
    std::int64_t begin = 0;
    for (const std::int64_t end : piece_ends) {
        pieces.push_back(std::make_unique<SourceRange>(source, begin, end));
        begin = end;
    }
    return pieces;
}

}  // namespace

// Members are built in declaration order, so pieces_ exists before read_hashes_ is given it and
// before coder_ can throw.
SourceRecovery::SourceRecovery(FileSystem& files, InputFile& source,
                               std::span<const std::int64_t> piece_ends,
                               std::span<const std::string> recovery_paths,
                               std::int64_t memory_budget)
    : pieces_(ranges_of(source, piece_ends)),
      source_length_(piece_ends.empty() ? 0 : piece_ends.back()),
      coder_(static_cast<int>(piece_ends.size()), static_cast<int>(recovery_paths.size())),
      k_(piece_ends.size()),
      r_(recovery_paths.size()),
      outputs_(files, recovery_paths),
      read_hashes_(pieces_) {
    for (const auto& piece : pieces_) {
        length_ = std::max(length_, piece->size());
    }
    const auto fragments = static_cast<std::int64_t>(k_ + r_);
    // Two blocks of half the budget each: one coded while the next is handed on.
    stripe_ = recovery_stripe_size(static_cast<int>(fragments), length_, memory_budget / 2);
    // Rounded up: length 2500 with stripe 1000 gives 3 stripes, and the last is 500 bytes.
    stripes_ = (length_ + stripe_ - 1) / stripe_;
    // The pump gets no meter, because hand_on counts progress itself in recovery-piece bytes.
    pump_ = std::make_unique<BlockPump>(std::vector<WorkQueue*>{&coding_}, 2,
                                        static_cast<std::size_t>(fragments * stripe_), nullptr, 0,
                                        BlockPump::Counting::none);
}

SourceRecovery::~SourceRecovery() = default;

StepResult SourceRecovery::start(std::span<const std::string> pieces, std::uint32_t permissions) {
    if (!outputs_.create(pieces, permissions)) {
        return {StepFailure::write, outputs_.failed_path()};
    }
    return {};
}

// Stripe s is the bytes [s * stripe, s * stripe + its length) of each piece; the last
// is shorter when the largest piece ends within it.
void SourceRecovery::hand_on(ProgressMeter& meter) {
    const std::int64_t offset = handed_ * stripe_;
    const auto bytes = static_cast<std::size_t>(std::min(stripe_, length_ - offset));
    // Where the caller's loop waits when the worker still holds both blocks.
    BlockPump::Block& block = pump_->next_block();
    const StripeView view(block.room(bytes * (k_ + r_)), k_, r_);
    coding_.submit([this, view, offset] {
        // Once any stripe has failed, the later jobs do nothing, so no recovery bytes are appended
        // after a gap.
        if (unread_.load(std::memory_order_acquire) || outputs_.failed()) {
            return;
        }
        if (view.read(pieces_, offset)) {
            // read_error_ is written before the release store, so a thread that sees unread_
            // through an acquire load also sees the reason.
            read_error_ = take_file_error();
            unread_.store(true, std::memory_order_release);
            return;
        }
        // Hashed as read, so finish can compare these bytes with the pieces' hashes as written.
        read_hashes_.add(view, offset);
        view.code_and_write(coder_, outputs_);
    });
    pump_->delivered(block);
    ++handed_;
    // Example: length 2500 and stripe 1000 advance the meter by 1000, 1000 and 500, which adds up
    // to one recovery piece's length.
    const std::int64_t told = handed_ == stripes_ ? length_ : handed_ * stripe_;
    meter.advance(told - counted_);
    counted_ = told;
}

StepResult SourceRecovery::keep_pace(std::int64_t written, ProgressMeter& meter) {
    if (unread_.load(std::memory_order_acquire) || outputs_.failed()) {
        return stopped();
    }
    // In proportion to the source written, so the coding is spread over the pass.
    const std::int64_t due = written >= source_length_
                                 ? stripes_
                                 : static_cast<std::int64_t>(static_cast<double>(stripes_) *
                                                             static_cast<double>(written) /
                                                             static_cast<double>(source_length_));
    // Example: 3 stripes, a 300-byte source and written 150 give 1.5, truncated to 1 stripe due. A
    // 0-byte source takes the first branch, so there is no division by zero.
    while (handed_ < due) {
        hand_on(meter);
    }
    return {};
}

RecoveryWriteResult SourceRecovery::finish(bool durable, ProgressMeter& meter,
                                           std::span<const std::string> piece_hashes) {
    meter.set_step(ProgressStep::recovering, 0, static_cast<std::int32_t>(r_));
    while (handed_ < stripes_ && !meter.cancelled() && !unread_.load(std::memory_order_acquire) &&
           !outputs_.failed()) {
        hand_on(meter);
    }
    pump_->drain();
    // Checked before the worker's failures, so a cancelled run reports cancelled even when a
    // stripe also failed.
    if (meter.cancelled()) {
        outputs_.abandon();
        return recovery_failed(StepFailure::cancelled);
    }
    if (const StepResult failure = stopped(); !failure.ok()) {
        return recovery_failed(failure.failure, failure.failed_path);
    }
    // Reached only when every stripe was read and coded, so read_hashes_ covers every piece's
    // bytes.
    if (!read_hashes_.matches(piece_hashes)) {
        // No system error: both reads succeeded, with other bytes.
        clear_file_error();
        outputs_.abandon();
        return recovery_failed(StepFailure::read);
    }
    auto entries = outputs_.finish(durable, length_);
    if (!entries) {
        return recovery_failed(StepFailure::write, outputs_.failed_path());
    }
    RecoveryWriteResult result;
    result.recovery = std::move(*entries);
    return result;
}

// The worker's failure, once it is done: its reason noted here, the recovery pieces
// removed.
StepResult SourceRecovery::stopped() {
    if (!unread_.load(std::memory_order_acquire) && !outputs_.failed()) {
        return {};
    }
    // The worker is done before read_error_ is read and before outputs_ is finished or abandoned.
    // A read failure takes precedence when both happened.
    pump_->drain();
    if (unread_.load(std::memory_order_acquire)) {
        note_file_error(read_error_);
        outputs_.abandon();
        return {StepFailure::read, {}};
    }
    // The entries are dropped, and only failed_path() is taken from the outputs afterwards.
    outputs_.finish(false, length_);
    return {StepFailure::write, outputs_.failed_path()};
}

}  // namespace sundrel
