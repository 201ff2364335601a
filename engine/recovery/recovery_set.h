#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/file_system.h"
#include "engine/base/piece_state.h"
#include "engine/base/progress.h"
#include "engine/base/progress_meter.h"
#include "engine/manifest/check_data.h"
#include "engine/recovery/recovery_stripes.h"

namespace sundrel {

// A file as the manifest records it: where it is, with its check (size and hash).
struct FileCheckEntry : FileCheck {
    FileCheckEntry() = default;
    FileCheckEntry(std::string file_path, std::int64_t file_size, std::string file_hash)
        : FileCheck{file_size, std::move(file_hash)}, path(std::move(file_path)) {}
    std::string path;
};

// K pieces in piece order and the R recovery pieces computed over them. Fragment
// index i is piece i for i < K and recovery piece i - K after them.
struct RecoverySet {
    std::vector<FileCheckEntry> pieces;
    std::vector<FileCheckEntry> recovery;

    int fragment_count() const { return static_cast<int>(pieces.size() + recovery.size()); }
    const FileCheckEntry& fragment(int index) const;
    // The length every recovery piece has: that of the largest piece.
    std::int64_t fragment_length() const;
    // True when the recovery pieces can serve these pieces: 1 <= K, 1 <= R, K + R <=
    // 255, every recovery size equals the largest piece's, no size is negative and no
    // two entries share a path.
    bool recovery_usable() const;
};

// The state of every file of a set, and what follows from it.
// Each file's state is one checked_state() gives.
struct RecoveryCheck {
    std::vector<PieceState> pieces;
    std::vector<PieceState> recovery;
    bool recovery_usable = false;  // as RecoverySet::recovery_usable()
    bool cancelled = false;        // stopped before every file was checked

    int fragment_count() const { return static_cast<int>(pieces.size() + recovery.size()); }
    PieceState fragment(int index) const;
    // Pieces and recovery pieces that are not intact.
    int lost_count() const;
    bool intact() const { return !cancelled && lost_count() == 0; }
    // Every lost file, pieces and recovery pieces, can be rebuilt from the rest. A
    // set without usable recovery pieces is repairable only when it is intact.
    bool repairable() const;
    // How many more files could be lost with the set still repairable; none when it
    // is not repairable now.
    std::optional<int> spare_losses() const;
    // Indices of the fragments that are intact / lost, in fragment order.
    std::vector<int> intact_fragments() const;
    std::vector<int> lost_fragments() const;
    // The first piece (0-based) that is not intact, if any.
    std::optional<int> first_lost_piece() const;
};

// True when a computed digest (lower-case hex) equals a recorded one in either case.
bool hash_matches(const std::string& computed_hex, const std::string& recorded_hex);

// Checks one file against its entry by size, then by hashing it whole.
PieceState check_file(FileSystem& files, const FileCheckEntry& entry);

// Checks every piece and recovery piece in fragment order. Progress: step checking,
// piece = 1-based fragment, done / total in bytes of the recorded sizes.
RecoveryCheck check_recovery_set(FileSystem& files, const RecoverySet& set, ProgressMeter& meter);

}  // namespace sundrel
