#include "engine/recovery/recovery_writer.h"

#include <algorithm>
#include <memory>

#include "engine/base/sha256.h"
#include "engine/base/xxh128.h"
#include "engine/recovery/recovery_coder.h"
#include "engine/recovery/recovery_stripes.h"
#include "foundation/number_text.h"
#include "foundation/path_parts.h"

namespace sundrel {

namespace {

using Failure = RecoveryWriteResult::Failure;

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
    // Whatever goes wrong from here on, no half-written recovery piece stays behind;
    // only the files created here are removed.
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

    const std::int64_t stripe =
        recovery_stripe_size(static_cast<int>(k + r), length, memory_budget);
    const auto stripe_bytes = static_cast<std::size_t>(stripe);
    // Not zeroed: every stripe is read or encoded into before it is used, and zeroing
    // tens of MiB cost more than the coding itself.
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>((k + r) * stripe_bytes);
    std::vector<const std::uint8_t*> data(k);
    std::vector<std::uint8_t*> recovery(r);
    for (std::size_t i = 0; i < k; ++i) {
        data[i] = buffer.get() + i * stripe_bytes;
    }
    for (std::size_t i = 0; i < r; ++i) {
        recovery[i] = buffer.get() + (k + i) * stripe_bytes;
    }
    std::vector<Xxh128> hashers(r);

    for (std::int64_t offset = 0; offset < length; offset += stripe) {
        if (meter.cancelled()) {
            return abandon(Failure::cancelled, std::string());
        }
        const auto bytes = static_cast<std::size_t>(std::min(stripe, length - offset));
        for (std::size_t i = 0; i < k; ++i) {
            const std::span<std::uint8_t> part(buffer.get() + i * stripe_bytes, bytes);
            if (!read_zero_padded(*pieces[i], pieces[i]->size(), offset, part)) {
                return abandon(Failure::read, piece_paths[i]);
            }
        }
        coder.encode(data, recovery, bytes);
        for (std::size_t i = 0; i < r; ++i) {
            const std::span<const std::uint8_t> part(recovery[i], bytes);
            if (!outputs[i]->write(part)) {
                return abandon(Failure::write, recovery_paths[i]);
            }
            hashers[i].update(part);
        }
        meter.report_step(ProgressStep::recovering, 0, static_cast<std::int32_t>(r),
                          offset + static_cast<std::int64_t>(bytes), length);
    }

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
