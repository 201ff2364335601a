#include "engine/recovery/recovery_repair.h"

#include <algorithm>
#include <memory>

#include "engine/base/room_check.h"
#include "engine/base/sha256.h"
#include "engine/recovery/recovery_coder.h"
#include "engine/recovery/recovery_stripes.h"
#include "foundation/path_parts.h"

namespace sundrel {

namespace {

using Failure = RepairResult::Failure;

RepairResult failed(Failure failure, std::string path) {
    RepairResult result;
    result.failure = failure;
    result.failed_path = std::move(path);
    return result;
}

// The first lost piece, or when every piece is intact the first lost recovery piece.
std::string first_lost_path(const RecoverySet& set, const RecoveryCheck& check) {
    const auto lost = check.lost_fragments();
    return lost.empty() ? std::string() : set.fragment(lost.front()).path;
}

}  // namespace

RepairResult repair_recovery_set(FileSystem& files, const RecoverySet& set,
                                 const RecoveryCheck& check, ProgressMeter& meter,
                                 std::int64_t memory_budget) {
    if (check.fragment_count() != set.fragment_count() || !check.repairable()) {
        return failed(Failure::not_repairable, first_lost_path(set, check));
    }
    const std::vector<int> lost = check.lost_fragments();
    if (lost.empty()) {
        return {};
    }
    const int k = static_cast<int>(set.pieces.size());
    const RecoveryCoder coder(k, static_cast<int>(set.recovery.size()));
    const auto sources = coder.pick_sources(check.intact_fragments());
    const auto rebuilder = sources ? coder.rebuilder(*sources, lost) : std::nullopt;
    if (!rebuilder) {
        return failed(Failure::not_repairable, first_lost_path(set, check));
    }

    std::vector<std::unique_ptr<InputFile>> inputs;
    for (int fragment : *sources) {
        auto input = files.open_read(set.fragment(fragment).path);
        if (!input || input->size() != set.fragment(fragment).size) {
            return failed(Failure::read, set.fragment(fragment).path);
        }
        inputs.push_back(std::move(input));
    }
    // Every rebuilt file is staged whole beside its place before any is put there.
    std::vector<PlannedWrite> writes;
    for (int fragment : lost) {
        writes.push_back({directory_of(set.fragment(fragment).path), set.fragment(fragment).size});
    }
    if (std::string shortage = room_shortage(files, writes); !shortage.empty()) {
        RepairResult result = failed(Failure::no_room, std::string());
        result.refusal = std::move(shortage);
        return result;
    }
    const std::uint32_t permissions = inputs.front()->permissions();
    std::vector<std::unique_ptr<StagedFile>> staged;
    std::vector<bool> replaces;
    for (int fragment : lost) {
        // Only a regular file (a damaged piece) is ever replaced, and only by a rename:
        // a link, a FIFO, a device or a folder is neither opened nor replaced.
        const std::string& path = set.fragment(fragment).path;
        const EntryKind kind = files.entry_kind(path);
        const bool absent = kind == EntryKind::none;
        if (!absent && kind != EntryKind::regular) {
            return failed(Failure::write, path);
        }
        replaces.push_back(!absent);
        auto output = files.stage(path, permissions);
        if (!output) {
            return failed(Failure::write, set.fragment(fragment).path);
        }
        staged.push_back(std::move(output));
    }

    const std::int64_t length = set.fragment_length();
    const std::size_t count = static_cast<std::size_t>(k) + lost.size();
    const std::int64_t stripe =
        recovery_stripe_size(static_cast<int>(count), length, memory_budget);
    const auto stripe_bytes = static_cast<std::size_t>(stripe);
    std::vector<std::uint8_t> buffer(count * stripe_bytes);
    std::vector<const std::uint8_t*> in;
    std::vector<std::uint8_t*> out;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* place = buffer.data() + i * stripe_bytes;
        if (i < static_cast<std::size_t>(k)) {
            in.push_back(place);
        } else {
            out.push_back(place);
        }
    }
    // Each rebuilt piece is hashed as its record was made.
    std::vector<std::unique_ptr<Digest>> hashers;
    for (const int fragment : lost) {
        hashers.push_back(piece_hasher_for(set.fragment(fragment).hash));
    }

    for (std::int64_t offset = 0; offset < length; offset += stripe) {
        if (meter.cancelled()) {
            return failed(Failure::cancelled, std::string());
        }
        const auto bytes = static_cast<std::size_t>(std::min(stripe, length - offset));
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            const auto& entry = set.fragment((*sources)[i]);
            if (!read_zero_padded(*inputs[i], entry.size, offset,
                                  std::span(buffer.data() + i * stripe_bytes, bytes))) {
                return failed(Failure::read, entry.path);
            }
        }
        rebuilder->rebuild(in, out, bytes);
        for (std::size_t i = 0; i < lost.size(); ++i) {
            // A shorter piece takes only its own bytes of the stripe; the rest is padding.
            const auto& entry = set.fragment(lost[i]);
            const auto own = static_cast<std::size_t>(
                std::clamp<std::int64_t>(entry.size - offset, 0, static_cast<std::int64_t>(bytes)));
            const std::span<const std::uint8_t> part(out[i], own);
            if (own > 0 && !staged[i]->output().write(part)) {
                return failed(Failure::write, entry.path);
            }
            hashers[i]->update(part);
        }
        meter.report_step(ProgressStep::recovering, 0, static_cast<std::int32_t>(lost.size()),
                          offset + static_cast<std::int64_t>(bytes), length);
    }

    // Sources that changed since the check would give wrong bytes: put nothing in place.
    for (std::size_t i = 0; i < lost.size(); ++i) {
        const auto& entry = set.fragment(lost[i]);
        if (!hash_matches(hashers[i]->finish_hex(), entry.hash)) {
            return failed(Failure::check, entry.path);
        }
    }
    RepairResult result;
    for (std::size_t i = 0; i < lost.size(); ++i) {
        const auto& entry = set.fragment(lost[i]);
        if (!staged[i]->publish(replaces[i])) {
            result.failure = Failure::write;
            result.failed_path = entry.path;
            return result;
        }
        result.repaired.push_back(lost[i]);
    }
    for (int fragment : lost) {
        if (check_file(files, set.fragment(fragment)) != PieceState::intact) {
            result.failure = Failure::check;
            result.failed_path = set.fragment(fragment).path;
            return result;
        }
    }
    return result;
}

}  // namespace sundrel
