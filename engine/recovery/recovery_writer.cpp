#include "engine/recovery/recovery_writer.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <system_error>

#include "engine/base/block_pump.h"
#include "engine/base/file_error.h"
#include "engine/base/work_queue.h"
#include "engine/base/xxh128.h"
#include "engine/recovery/recovery_coder.h"
#include "engine/recovery/recovery_stripes.h"
#include "foundation/number_text.h"
#include "foundation/path_parts.h"

namespace sundrel {

namespace {

using Failure = RecoveryWriteResult::Failure;

// How writing one stripe's recovery bytes went: `failed` is the index of the recovery
// piece whose write failed (the count of them when none did), `error` the system's reason.
struct StripeWritten {
    std::size_t failed = 0;
    std::error_code error;
};

// One stripe in a block of the pump: the same `bytes` of each of the k pieces, then room
// for the r recovery pieces' bytes. Not zeroed: every byte is read or coded into before
// it is used, and zeroing tens of MiB cost more than the coding itself.
class StripeView {
  public:
    StripeView(std::span<std::uint8_t> block, std::size_t k, std::size_t r)
        : block_(block), bytes_(block.size() / (k + r)), k_(k), r_(r) {}

    std::size_t bytes() const { return bytes_; }
    std::span<std::uint8_t> part(std::size_t fragment) const {
        return block_.subspan(fragment * bytes_, bytes_);
    }

    // Codes the recovery bytes of the pieces' parts, appends them to the recovery pieces
    // and hashes them.
    StripeWritten code_and_write(const RecoveryCoder& coder,
                                 std::vector<std::unique_ptr<OutputFile>>& outputs,
                                 std::vector<Xxh128>& hashers) const {
        std::vector<const std::uint8_t*> data(k_);
        std::vector<std::uint8_t*> recovery(r_);
        for (std::size_t i = 0; i < k_; ++i) {
            data[i] = part(i).data();
        }
        for (std::size_t i = 0; i < r_; ++i) {
            recovery[i] = part(k_ + i).data();
        }
        coder.encode(data, recovery, bytes_);
        for (std::size_t i = 0; i < r_; ++i) {
            const std::span<const std::uint8_t> written = part(k_ + i);
            if (!outputs[i]->write(written)) {
                return {i, take_file_error()};
            }
            hashers[i].update(written);
        }
        return {r_, {}};
    }

  private:
    std::span<std::uint8_t> block_;
    std::size_t bytes_;
    std::size_t k_;
    std::size_t r_;
};

// The first stripe whose recovery bytes could not be written: set on the coding worker,
// looked at by the loop before it hands on another stripe, and read in full once the
// worker is done.
class WriteFailure {
  public:
    void note(const StripeWritten& written) {
        written_ = written;
        failed_.store(true, std::memory_order_release);
    }
    bool happened() const { return failed_.load(std::memory_order_acquire); }
    const StripeWritten& written() const { return written_; }

  private:
    std::atomic<bool> failed_{false};
    StripeWritten written_;
};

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
        std::size_t index = 0;  // the piece not read, or the recovery piece not written
    };

    StripeCoding(const RecoveryCoder& coder, std::vector<std::unique_ptr<InputFile>>& pieces,
                 std::vector<std::unique_ptr<OutputFile>>& outputs, std::int64_t length)
        : coder_(coder),
          pieces_(pieces),
          outputs_(outputs),
          k_(pieces.size()),
          r_(outputs.size()),
          length_(length),
          hashers_(outputs.size()) {}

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
        pump.drain();
        if (end == BlockPump::End::cancelled) {
            return {Failure::cancelled, 0};
        }
        if (end == BlockPump::End::fill_failed) {
            return {Failure::read, unread_};
        }
        if (write_failure_.happened()) {
            note_file_error(write_failure_.written().error);
            return {Failure::write, write_failure_.written().failed};
        }
        meter.report_step(ProgressStep::recovering, 0, static_cast<std::int32_t>(r_), length_,
                          length_);
        return {};
    }

    std::string hash_hex(std::size_t recovery) { return hashers_[recovery].finish_hex(); }

  private:
    std::optional<std::size_t> read(std::int64_t at, std::span<std::uint8_t> block) {
        const StripeView view(block, k_, r_);
        const std::int64_t offset = at / static_cast<std::int64_t>(k_ + r_);
        for (std::size_t i = 0; i < k_; ++i) {
            if (!read_zero_padded(*pieces_[i], pieces_[i]->size(), offset, view.part(i))) {
                unread_ = i;
                return std::nullopt;
            }
        }
        return block.size();
    }

    bool hand_on(std::span<std::uint8_t> block, ProgressMeter& meter) {
        if (write_failure_.happened()) {
            return false;
        }
        meter.report_step(ProgressStep::recovering, 0, static_cast<std::int32_t>(r_), coded_,
                          length_);
        const StripeView view(block, k_, r_);
        coded_ += static_cast<std::int64_t>(view.bytes());
        coding_.submit([this, view] {
            if (write_failure_.happened()) {
                return;
            }
            const StripeWritten written = view.code_and_write(coder_, outputs_, hashers_);
            if (written.failed < r_) {
                write_failure_.note(written);
            }
        });
        return true;
    }

    const RecoveryCoder& coder_;
    std::vector<std::unique_ptr<InputFile>>& pieces_;
    std::vector<std::unique_ptr<OutputFile>>& outputs_;
    const std::size_t k_;
    const std::size_t r_;
    const std::int64_t length_;
    std::vector<Xxh128> hashers_;
    WriteFailure write_failure_;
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
    const RecoveryCoder coder(static_cast<int>(piece_paths.size()),
                              static_cast<int>(recovery_paths.size()));
    std::vector<std::unique_ptr<InputFile>> pieces;
    std::int64_t length = 0;
    for (const auto& path : piece_paths) {
        auto piece = files.open_read(path);
        if (!piece) {
            return failed(Failure::read, path);
        }
        length = std::max(length, piece->size());
        pieces.push_back(std::move(piece));
    }

    // Creating a recovery piece empties the file: never let that be one of the pieces.
    for (const auto& path : recovery_paths) {
        for (const auto& piece_path : piece_paths) {
            if (path == piece_path || files.same_file(path, piece_path)) {
                return failed(Failure::write, path);
            }
        }
    }

    std::vector<std::unique_ptr<OutputFile>> outputs;
    // Whatever goes wrong from here on, no half-written recovery piece stays behind;
    // only the files created here are removed, once nothing writes to them any more.
    const auto abandon = [&](Failure failure, const std::string& path) {
        const std::size_t created = outputs.size();
        outputs.clear();
        for (std::size_t i = 0; i < created; ++i) {
            files.delete_file(recovery_paths[i]);
        }
        return failed(failure, path);
    };
    for (const auto& path : recovery_paths) {
        auto output = files.create(path, permissions);
        if (!output) {
            return abandon(Failure::write, path);
        }
        outputs.push_back(std::move(output));
    }

    StripeCoding coding(coder, pieces, outputs, length);
    const StripeCoding::Outcome coded = coding.run(meter, memory_budget);
    if (coded.failure != Failure::none) {
        return abandon(coded.failure, coded.failure == Failure::read  ? piece_paths[coded.index]
                                      : coded.failure == Failure::write ? recovery_paths[coded.index]
                                                                        : std::string());
    }
    RecoveryWriteResult result;
    for (std::size_t i = 0; i < recovery_paths.size(); ++i) {
        if (!outputs[i]->finish(durable)) {
            return abandon(Failure::write, recovery_paths[i]);
        }
        result.recovery.push_back({recovery_paths[i], length, coding.hash_hex(i)});
    }
    return result;
}

}  // namespace sundrel
