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
// recovery pieces. Nothing of the set is ever written. Meant for reading in piece order
// (a merge that streams the rebuilt file): each stripe of a lost piece is rebuilt once
// and kept until the next one is needed. Given a scratch file, the pass over the
// sources for the first lost piece rebuilds the later ones too and keeps their bytes
// there until their turn, so the sources are read once, not once for each lost piece;
// without one, or once it fails, each lost piece is rebuilt alone.
class RebuildingReader {
  public:
    // Null when the check says the set can't be repaired, or an intact file of it can
    // no longer be opened (then `failed_path`, when given, names it). `check` must be
    // the check of `set`. Its stripes take no more than `memory_budget` together.
    // The fragments marked in `hash_as_read` (by fragment index; none when empty) are
    // only presumed intact: they are checked against their hashes as they are read.
    // `scratch`, when given, takes up to (lost pieces - 1) x the fragment length.
    static std::unique_ptr<RebuildingReader> open(
        FileSystem& files, const RecoverySet& set, const RecoveryCheck& check,
        std::int64_t memory_budget = recovery_memory_budget, std::string* failed_path = nullptr,
        const std::vector<bool>& hash_as_read = {}, std::unique_ptr<ScratchFile> scratch = nullptr);

    // What open() would keep in a scratch file for `check`: nothing with one loss.
    static std::int64_t scratch_bytes(const RecoverySet& set, const RecoveryCheck& check);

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
    // Whether the later lost pieces' stripe `stripe_index` is to be rebuilt now and kept.
    bool keeps_later(int slot, std::int64_t stripe_index) const;
    // The scratch file failed: what it holds is not read again, nothing more goes in.
    void drop_scratch();

    std::vector<std::int64_t> piece_sizes_;
    std::vector<std::string> paths_;                 // by fragment index
    std::vector<std::unique_ptr<InputFile>> files_;  // by fragment index; null when unused
    std::vector<const HashedInputFile*> hashed_;     // by fragment index; null when not hashed
    std::vector<int> lost_slot_;                     // by piece: its place among the lost, or -1
    std::vector<RecoveryRebuilder> alone_;           // by slot: that lost piece
    std::vector<RecoveryRebuilder> with_later_;      // by slot: it and every lost piece after it
    std::unique_ptr<ScratchFile> scratch_;
    std::vector<std::int64_t> kept_stripes_;  // by slot: its first stripes in scratch_
    std::int64_t stripe_ = 0;
    std::int64_t fragment_length_ = 0;
    int cached_slot_ = -1;
    std::int64_t cached_stripe_ = -1;
    std::vector<std::uint8_t> sources_;  // K stripes read from the sources
    // A stripe of each lost piece; the first is the one being read.
    std::vector<std::uint8_t> rebuilt_;
    std::string failed_path_;
};

}  // namespace sundrel
