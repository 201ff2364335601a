#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/base/file_system.h"
#include "engine/recovery/hashed_input_file.h"
#include "engine/recovery/recovery_coder.h"
#include "engine/recovery/recovery_set.h"
#include "engine/recovery/recovery_stripes.h"

namespace sundrel {

// The bytes of every piece of a set, intact or not: intact pieces are read from their
// files, lost ones rebuilt in memory one stripe at a time from intact pieces and
// recovery pieces. Nothing is ever written. Meant for reading in piece order (a merge
// that streams the rebuilt file): each stripe of a lost piece is rebuilt once, alone,
// and kept until the next one is needed; a stripe of another lost piece would only be
// thrown away before its piece is read.
class RebuildingReader {
  public:
    // Null when the check says the set can't be repaired, or an intact file of it can
    // no longer be opened (then `failed_path`, when given, names it). `check` must be
    // the check of `set`. Its stripes take no more than `memory_budget` together.
    // The fragments marked in `hash_as_read` (by fragment index; none when empty) are
    // only presumed intact: they are checked against their hashes as they are read.
    static std::unique_ptr<RebuildingReader> open(
        FileSystem& files, const RecoverySet& set, const RecoveryCheck& check,
        std::int64_t memory_budget = recovery_memory_budget, std::string* failed_path = nullptr,
        const std::vector<bool>& hash_as_read = {});

    int piece_count() const { return static_cast<int>(piece_sizes_.size()); }
    // The recorded size of piece `piece` (0-based).
    std::int64_t piece_size(int piece) const;
    // True when the piece's bytes come from rebuilding rather than its file.
    bool rebuilt(int piece) const;

    // Fills `out` with piece `piece`'s bytes from `offset`. False on a read error (then
    // failed_path() names the file) or a range outside the piece.
    bool read(int piece, std::int64_t offset, std::span<std::uint8_t> out);
    const std::string& failed_path() const { return failed_path_; }

    // True when fragment `fragment` is read for the set's bytes (a piece's own or a
    // source of the rebuilt ones).
    bool reads(int fragment) const;
    // What the reads found of a fragment marked in `hash_as_read`; none for the others.
    std::optional<HashedInputFile::Verdict> verdict(int fragment) const;

  private:
    RebuildingReader() = default;
    bool rebuild_stripe(int slot, std::int64_t stripe_index);

    std::vector<std::int64_t> piece_sizes_;
    std::vector<std::string> paths_;                 // by fragment index
    std::vector<std::unique_ptr<InputFile>> files_;  // by fragment index; null when unused
    std::vector<const HashedInputFile*> hashed_;     // by fragment index; null when not hashed
    std::vector<int> lost_slot_;                     // by piece: its rebuilder, or -1
    std::vector<RecoveryRebuilder> rebuilders_;      // one for each lost piece
    std::int64_t stripe_ = 0;
    std::int64_t fragment_length_ = 0;
    int cached_slot_ = -1;
    std::int64_t cached_stripe_ = -1;
    std::vector<std::uint8_t> sources_;  // K stripes read from the sources
    std::vector<std::uint8_t> rebuilt_;  // one stripe of the lost piece being read
    std::string failed_path_;
};

}  // namespace sundrel
