#include "engine/recovery/recovery_writer.h"

#include <algorithm>
#include <future>
#include <memory>
#include <optional>
#include <system_error>

#include "engine/base/file_error.h"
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

// One stripe's memory: each piece's bytes, then each recovery piece's. Not zeroed: every
// byte is read or coded into before it is used, and zeroing tens of MiB cost more than
// the coding itself.
class StripeRoom {
  public:
    StripeRoom(std::size_t k, std::size_t r, std::size_t stripe)
        : stripe_(stripe),
          bytes_(std::make_unique_for_overwrite<std::uint8_t[]>((k + r) * stripe)),
          data_(k),
          recovery_(r) {
        for (std::size_t i = 0; i < k; ++i) {
            data_[i] = bytes_.get() + i * stripe;
        }
        for (std::size_t i = 0; i < r; ++i) {
            recovery_[i] = bytes_.get() + (k + i) * stripe;
        }
    }

    std::span<std::uint8_t> part(std::size_t piece, std::size_t bytes) {
        return {bytes_.get() + piece * stripe_, bytes};
    }

    // Codes the recovery bytes of the first `bytes` of each piece's part, appends them to
    // the recovery pieces and hashes them.
    StripeWritten code_and_write(const RecoveryCoder& coder,
                                 std::vector<std::unique_ptr<OutputFile>>& outputs,
                                 std::vector<Xxh128>& hashers, std::size_t bytes) {
        coder.encode(data_, recovery_, bytes);
        for (std::size_t i = 0; i < recovery_.size(); ++i) {
            const std::span<const std::uint8_t> part(recovery_[i], bytes);
            if (!outputs[i]->write(part)) {
                return {i, take_file_error()};
            }
            hashers[i].update(part);
        }
        return {recovery_.size(), {}};
    }

  private:
    std::size_t stripe_;
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::vector<const std::uint8_t*> data_;
    std::vector<std::uint8_t*> recovery_;
};

RecoveryWriteResult failed(Failure failure, std::string path) {
    RecoveryWriteResult result;
    result.failure = failure;
    result.failed_path = std::move(path);
    return result;
}

}  // namespace

RecoveryWriteResult write_recovery_pieces(FileSystem& files,
                                          std::span<const std::string> piece_paths,
                                          std::span<const std::string> recovery_paths,
                                          std::uint32_t permissions, bool durable,
                                          ProgressMeter& meter, std::int64_t memory_budget) {
    const RecoveryCoder coder(static_cast<int>(piece_paths.size()),
                              static_cast<int>(recovery_paths.size()));
    const std::size_t k = piece_paths.size();
    const std::size_t r = recovery_paths.size();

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
    // The stripe being coded and written beside the reading of the next one.
    std::future<StripeWritten> writing;
    // Whatever goes wrong from here on, no half-written recovery piece stays behind;
    // only the files created here are removed, once nothing writes to them any more.
    const auto abandon = [&](Failure failure, const std::string& path) {
        if (writing.valid()) {
            writing.wait();
        }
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

    // Two rooms of half the budget each: stripe s + 1 is read into one while stripe s is
    // coded, written and hashed from the other on a thread of its own.
    const std::int64_t stripe =
        recovery_stripe_size(static_cast<int>(k + r), length, memory_budget / 2);
    StripeRoom rooms[2] = {StripeRoom(k, r, static_cast<std::size_t>(stripe)),
                           StripeRoom(k, r, static_cast<std::size_t>(stripe))};
    std::vector<Xxh128> hashers(r);
    // The stripe before: waits until it is written; the recovery piece that failed, if any.
    const auto written = [&]() -> std::optional<std::size_t> {
        if (!writing.valid()) {
            return std::nullopt;
        }
        const StripeWritten done = writing.get();
        if (done.failed < r) {
            note_file_error(done.error);
            return done.failed;
        }
        return std::nullopt;
    };

    std::size_t turn = 0;
    for (std::int64_t offset = 0; offset < length; offset += stripe, turn ^= 1) {
        if (meter.cancelled()) {
            return abandon(Failure::cancelled, std::string());
        }
        const auto bytes = static_cast<std::size_t>(std::min(stripe, length - offset));
        StripeRoom& room = rooms[turn];
        for (std::size_t i = 0; i < k; ++i) {
            if (!read_zero_padded(*pieces[i], pieces[i]->size(), offset, room.part(i, bytes))) {
                return abandon(Failure::read, piece_paths[i]);
            }
        }
        if (const auto failed_piece = written()) {
            return abandon(Failure::write, recovery_paths[*failed_piece]);
        }
        meter.report_step(ProgressStep::recovering, 0, static_cast<std::int32_t>(r), offset,
                          length);
        writing = std::async(std::launch::async, [&coder, &room, &outputs, &hashers, bytes] {
            return room.code_and_write(coder, outputs, hashers, bytes);
        });
    }
    if (const auto failed_piece = written()) {
        return abandon(Failure::write, recovery_paths[*failed_piece]);
    }
    meter.report_step(ProgressStep::recovering, 0, static_cast<std::int32_t>(r), length, length);

    RecoveryWriteResult result;
    for (std::size_t i = 0; i < r; ++i) {
        if (!outputs[i]->finish(durable)) {
            return abandon(Failure::write, recovery_paths[i]);
        }
        result.recovery.push_back({recovery_paths[i], length, hashers[i].finish_hex()});
    }
    return result;
}

}  // namespace sundrel
