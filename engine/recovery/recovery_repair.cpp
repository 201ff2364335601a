#include "engine/recovery/recovery_repair.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>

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

// A rebuilder of the lost fragments from intact ones; none when too few are intact.
std::optional<RecoveryRebuilder> plan_rebuild(const RecoverySet& set, const RecoveryCheck& check,
                                              const std::vector<int>& lost) {
    const RecoveryCoder coder(static_cast<int>(set.pieces.size()),
                              static_cast<int>(set.recovery.size()));
    const auto sources = coder.pick_sources(check.intact_fragments());
    return sources ? coder.rebuilder(*sources, lost) : std::nullopt;
}

// The fragments the rebuild reads, each of its recorded size.
RepairResult open_sources(FileSystem& files, const RecoverySet& set,
                          const std::vector<int>& sources,
                          std::vector<std::unique_ptr<InputFile>>& inputs) {
    for (int fragment : sources) {
        auto input = files.open_read(set.fragment(fragment).path);
        if (!input || input->size() != set.fragment(fragment).size) {
            return failed(Failure::read, set.fragment(fragment).path);
        }
        inputs.push_back(std::move(input));
    }
    return {};
}

// Every rebuilt file is staged whole beside its place before any is put there.
RepairResult check_room(FileSystem& files, const RecoverySet& set, const std::vector<int>& lost) {
    std::vector<PlannedWrite> writes;
    for (int fragment : lost) {
        writes.push_back({directory_of(set.fragment(fragment).path), set.fragment(fragment).size});
    }
    if (std::string shortage = room_shortage(files, writes); !shortage.empty()) {
        RepairResult result = failed(Failure::no_room, std::string());
        result.refusal = std::move(shortage);
        return result;
    }
    return {};
}

// The rebuilt files, staged beside their places, and whether each replaces a damaged piece.
struct StagedFiles {
    std::vector<std::unique_ptr<StagedFile>> files;
    std::vector<bool> replaces;
};

RepairResult stage_lost(FileSystem& files, const RecoverySet& set, const std::vector<int>& lost,
                        std::uint32_t permissions, StagedFiles& staged) {
    for (int fragment : lost) {
        // Only a regular file (a damaged piece) is ever replaced, and only by a rename:
        // a link, a FIFO, a device or a folder is neither opened nor replaced.
        const std::string& path = set.fragment(fragment).path;
        const EntryKind kind = files.entry_kind(path);
        const bool absent = kind == EntryKind::none;
        if (!absent && kind != EntryKind::regular) {
            return failed(Failure::write, path);
        }
        staged.replaces.push_back(!absent);
        auto output = files.stage(path, permissions);
        if (!output) {
            return failed(Failure::write, path);
        }
        staged.files.push_back(std::move(output));
    }
    return {};
}

// One stripe of every source fragment (`in`) and every rebuilt one (`out`), in one buffer.
struct Stripes {
    Stripes(std::size_t sources, std::size_t rebuilt, std::size_t stripe_bytes)
        : bytes(stripe_bytes), buffer((sources + rebuilt) * stripe_bytes) {
        for (std::size_t i = 0; i < sources + rebuilt; ++i) {
            std::uint8_t* place = buffer.data() + i * stripe_bytes;
            if (i < sources) {
                in.push_back(place);
            } else {
                out.push_back(place);
            }
        }
    }
    std::span<std::uint8_t> source(std::size_t i, std::size_t length) {
        return {buffer.data() + i * bytes, length};
    }

    std::size_t bytes;
    std::vector<std::uint8_t> buffer;
    std::vector<const std::uint8_t*> in;
    std::vector<std::uint8_t*> out;
};

// Writes `bytes` rebuilt bytes at `offset` of each lost fragment into its staged file,
// hashing them as they go.
RepairResult write_stripe(const RecoverySet& set, const std::vector<int>& lost, std::int64_t offset,
                          std::size_t bytes, const Stripes& stripes, StagedFiles& staged,
                          std::vector<std::unique_ptr<Digest>>& hashers) {
    for (std::size_t i = 0; i < lost.size(); ++i) {
        // A shorter piece takes only its own bytes of the stripe; the rest is padding.
        const auto& entry = set.fragment(lost[i]);
        const auto own = static_cast<std::size_t>(
            std::clamp<std::int64_t>(entry.size - offset, 0, static_cast<std::int64_t>(bytes)));
        const std::span<const std::uint8_t> part(stripes.out[i], own);
        if (own > 0 && !staged.files[i]->output().write(part)) {
            return failed(Failure::write, entry.path);
        }
        hashers[i]->update(part);
    }
    return {};
}

// Stripe by stripe, the lost fragments rebuilt from the sources into their staged files;
// then each must hash as its record was made.
RepairResult rebuild_lost(const RecoverySet& set, const RecoveryRebuilder& rebuilder,
                          std::vector<std::unique_ptr<InputFile>>& inputs, StagedFiles& staged,
                          ProgressMeter& meter, std::int64_t memory_budget) {
    const std::vector<int>& sources = rebuilder.sources();
    const std::vector<int>& lost = rebuilder.wanted();
    const std::int64_t length = set.fragment_length();
    const std::size_t k = set.pieces.size();
    const std::int64_t stripe =
        recovery_stripe_size(static_cast<int>(k + lost.size()), length, memory_budget);
    Stripes stripes(k, lost.size(), static_cast<std::size_t>(stripe));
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
            const auto& entry = set.fragment(sources[i]);
            if (!read_zero_padded(*inputs[i], entry.size, offset, stripes.source(i, bytes))) {
                return failed(Failure::read, entry.path);
            }
        }
        rebuilder.rebuild(stripes.in, stripes.out, bytes);
        if (RepairResult written = write_stripe(set, lost, offset, bytes, stripes, staged, hashers);
            !written.ok()) {
            return written;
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
    return {};
}

// Puts every rebuilt file in place, then checks each again from disk.
RepairResult put_in_place(FileSystem& files, const RecoverySet& set, const std::vector<int>& lost,
                          StagedFiles& staged) {
    RepairResult result;
    for (std::size_t i = 0; i < lost.size(); ++i) {
        if (!staged.files[i]->publish(staged.replaces[i])) {
            result.failure = Failure::write;
            result.failed_path = set.fragment(lost[i]).path;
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
    const auto rebuilder = plan_rebuild(set, check, lost);
    if (!rebuilder) {
        return failed(Failure::not_repairable, first_lost_path(set, check));
    }
    std::vector<std::unique_ptr<InputFile>> inputs;
    if (RepairResult opened = open_sources(files, set, rebuilder->sources(), inputs);
        !opened.ok()) {
        return opened;
    }
    if (RepairResult room = check_room(files, set, lost); !room.ok()) {
        return room;
    }
    StagedFiles staged;
    if (RepairResult ready = stage_lost(files, set, lost, inputs.front()->permissions(), staged);
        !ready.ok()) {
        return ready;
    }
    if (RepairResult rebuilt = rebuild_lost(set, *rebuilder, inputs, staged, meter, memory_budget);
        !rebuilt.ok()) {
        return rebuilt;
    }
    return put_in_place(files, set, lost, staged);
}

}  // namespace sundrel
