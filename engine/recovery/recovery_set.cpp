/*
 * Checks a recovery set's pieces and recovery pieces against their recorded sizes and hashes, and
 * works out whether the set can be repaired. check_recovery_set walks every fragment in index
 * order through check_one. check_one opens the file, compares its size, and then hashes it block
 * by block through hash_file while reporting progress. The resulting states feed RecoveryCheck's
 * queries. RecoverySet and RecoveryCheck share one fragment numbering: pieces first, then recovery
 * pieces. Once a cancellation is seen, the remaining fragments are marked damaged without being
 * read.
 */
#include "engine/recovery/recovery_set.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "engine/base/block_sizes.h"
#include "engine/base/sha256.h"
#include "engine/recovery/recovery_coder.h"
#include "foundation/hex_text.h"
#include "foundation/size_sum.h"

namespace sundrel {

namespace {

// read_failed and cancelled both end as damaged in check_one, but only cancelled sets the caller's
// flag.
enum class HashOutcome { hashed, read_failed, cancelled };

// Hashes the first `size` bytes of `file`, telling `advanced` after each block.
HashOutcome hash_file(InputFile& file, std::int64_t size, Digest& hasher, std::string& hex,
                      ProgressMeter& meter, const std::function<void(std::int64_t)>& advanced) {
    // The block is sized to the file, at least 1 byte and at most file_block_size. For a zero-size
    // file this gives a valid buffer, the loop never reads, and the hash is that of empty input.
    std::vector<std::uint8_t> block(
        static_cast<std::size_t>(std::clamp<std::int64_t>(size, 1, file_block_size)));
    for (std::int64_t offset = 0; offset < size;) {
        if (meter.cancelled()) {
            return HashOutcome::cancelled;
        }
        const auto length =
            static_cast<std::size_t>(std::min<std::int64_t>(size - offset, file_block_size));
        const std::span<std::uint8_t> part(block.data(), length);
        if (!file.read_at(offset, part)) {
            return HashOutcome::read_failed;
        }
        hasher.update(part);
        offset += static_cast<std::int64_t>(length);
        // advanced receives the bytes hashed so far in this file, not the length of the last
        // block.
        advanced(offset);
    }
    hex = hasher.finish_hex();
    return HashOutcome::hashed;
}

// The state of one file; `cancelled` set when the work stopped inside it.
PieceState check_one(FileSystem& files, const FileCheckEntry& entry, ProgressMeter& meter,
                     const std::function<void(std::int64_t)>& advanced, bool& cancelled) {
    const auto file = files.open_read(entry.path);
    if (!file) {
        return PieceState::missing;
    }
    // A size mismatch is decided before any byte is hashed.
    if (file->size() != entry.size) {
        return PieceState::wrong_size;
    }
    std::string hex;
    // The hasher is picked from the recorded hash text, so the digest is computed the way that
    // record expects.
    const std::unique_ptr<Digest> hasher = piece_hasher_for(entry.hash);
    switch (hash_file(*file, entry.size, *hasher, hex, meter, advanced)) {
        case HashOutcome::hashed:
            return hash_matches(hex, entry.hash) ? PieceState::intact : PieceState::damaged;
        case HashOutcome::read_failed:
            return PieceState::damaged;
        case HashOutcome::cancelled:
            // A file whose hashing was cancelled counts as damaged, never intact, and the flag
            // stops the caller from checking more.
            cancelled = true;
            return PieceState::damaged;
    }
    // Reached only for a value outside the listed outcomes.
    return PieceState::damaged;
}

}  // namespace

const FileCheckEntry& RecoverySet::fragment(int index) const {
    const auto i = static_cast<std::size_t>(index);
    // A negative index becomes huge after the cast, and at() throws for anything past the recovery
    // pieces. For example, with 4 pieces, index 5 is recovery[1].
    return i < pieces.size() ? pieces[i] : recovery.at(i - pieces.size());
}

std::int64_t RecoverySet::fragment_length() const {
    std::int64_t length = 0;
    for (const auto& piece : pieces) {
        // Pieces may differ in length, and recovery pieces are as long as the longest one. For
        // example, sizes 100, 100 and 37 give 100, and no pieces give 0.
        length = std::max(length, piece.size);
    }
    return length;
}

bool RecoverySet::recovery_usable() const {
    if (!RecoveryCoder::fits(static_cast<int>(pieces.size()), static_cast<int>(recovery.size()))) {
        return false;
    }
    const std::int64_t length = fragment_length();
    std::set<std::string> paths;
    for (int i = 0; i < fragment_count(); ++i) {
        const auto& entry = fragment(i);
        // std::set::insert reports false for a repeated path, so a path shared by any two
        // fragments, piece or recovery piece, fails.
        if (entry.size < 0 || !paths.insert(entry.path).second) {
            return false;
        }
    }
    // Every recovery piece must be exactly as long as the longest piece.
    return std::all_of(recovery.begin(), recovery.end(),
                       [&](const FileCheckEntry& entry) { return entry.size == length; });
}

PieceState RecoveryCheck::fragment(int index) const {
    const auto i = static_cast<std::size_t>(index);
    return i < pieces.size() ? pieces[i] : recovery.at(i - pieces.size());
}

int RecoveryCheck::lost_count() const {
    // Any state other than intact counts as lost.
    const auto lost = [](PieceState state) { return state != PieceState::intact; };
    return static_cast<int>(std::count_if(pieces.begin(), pieces.end(), lost) +
                            std::count_if(recovery.begin(), recovery.end(), lost));
}

bool RecoveryCheck::repairable() const {
    return spare_losses().has_value();
}

std::optional<int> RecoveryCheck::spare_losses() const {
    if (cancelled) {
        return std::nullopt;
    }
    if (!recovery_usable) {
        // Without usable recovery pieces nothing can be rebuilt, so only an intact set qualifies,
        // with zero spare.
        return intact() ? std::optional<int>(0) : std::nullopt;
    }
    // For example, R = 3 with one lost piece and one lost recovery piece leaves 1 spare. Four lost
    // files give -1, so the set is not repairable.
    const int spare = static_cast<int>(recovery.size()) - lost_count();
    return spare >= 0 ? std::optional<int>(spare) : std::nullopt;
}

std::vector<int> RecoveryCheck::intact_fragments() const {
    std::vector<int> indices;
    for (int i = 0; i < fragment_count(); ++i) {
        if (fragment(i) == PieceState::intact) {
            indices.push_back(i);
        }
    }
    return indices;
}

std::vector<int> RecoveryCheck::lost_fragments() const {
    std::vector<int> indices;
    for (int i = 0; i < fragment_count(); ++i) {
        if (fragment(i) != PieceState::intact) {
            indices.push_back(i);
        }
    }
    return indices;
}

std::optional<int> RecoveryCheck::first_lost_piece() const {
    const auto it = std::find_if(pieces.begin(), pieces.end(),
                                 [](PieceState state) { return state != PieceState::intact; });
    if (it == pieces.end()) {
        return std::nullopt;
    }
    return static_cast<int>(it - pieces.begin());
}

bool hash_matches(const std::string& computed_hex, const std::string& recorded_hex) {
    const auto computed = bytes_of_hex(computed_hex);
    // Only the recorded side is read in any case; the computed hex must be in the form
    // bytes_of_hex reads by default.
    const auto recorded = bytes_of_hex(recorded_hex, HexReading::any_case);
    return computed && recorded && *computed == *recorded;
}

PieceState check_file(FileSystem& files, const FileCheckEntry& entry) {
    bool cancelled = false;
    // The meter with null arguments and the no-op callback let check_one run without reporting
    // progress, and the cancelled flag is then ignored.
    ProgressMeter quiet(nullptr, nullptr);
    return check_one(
        files, entry, quiet, [](std::int64_t) {}, cancelled);
}

RecoveryCheck check_recovery_set(FileSystem& files, const RecoverySet& set, ProgressMeter& meter) {
    RecoveryCheck check;
    check.recovery_usable = set.recovery_usable();
    std::int64_t total = 0;
    for (int i = 0; i < set.fragment_count(); ++i) {
        // The progress total is the sum of all recorded sizes, not the sizes found on disk.
        total = add_size(total, set.fragment(i).size);
    }
    std::int64_t done = 0;
    const int count = set.fragment_count();
    for (int i = 0; i < count; ++i) {
        const auto& entry = set.fragment(i);
        // Progress is reported as the bytes of earlier fragments plus those hashed in this one,
        // with a 1-based fragment number.
        const auto advanced = [&](std::int64_t bytes) {
            meter.report_step(ProgressStep::checking, i + 1, count, add_size(done, bytes), total);
        };
        // A stop leaves the files not yet looked at counted as lost, never as intact.
        const PieceState state = check.cancelled
                                     ? PieceState::damaged
                                     : check_one(files, entry, meter, advanced, check.cancelled);
        (i < static_cast<int>(set.pieces.size()) ? check.pieces : check.recovery).push_back(state);
        // done advances by the recorded size even when a file was missing, wrong-sized or cut
        // short, so the next fragment's progress starts from the right place.
        done = add_size(done, entry.size);
    }
    return check;
}

}  // namespace sundrel
