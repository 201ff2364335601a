#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/base/file_system.h"
#include "engine/commands/piece_table.h"
#include "engine/manifest/check_data.h"
#include "engine/manifest/naming.h"
#include "engine/password/password_manifest.h"
#include "engine/recovery/recovery_set.h"
#include "engine/stream/piece_streamer.h"

namespace sundrel {

// What a manifest asks of a merge, with every path resolved against the manifest's
// own folder (see manifest_paths.h) before anything is asked or touched.
struct MergePlan {
    std::string manifest_path;  // absolute
    std::string folder;         // the manifest's directory, ending in "/"
    std::string target;
    // The width of a numbered set's piece names (NAME.ext.001), 0 for NAME_N.ext.
    std::size_t numbered_digits = 0;
    bool enciphered = false;
    // The whole file's record; the pieces' records are in `pieces`, not in its own.
    std::optional<CheckData> check;
    std::optional<PasswordLock> password;  // a password split's
    PieceTable pieces;
    // Recovery pieces, read only with check data; empty when the manifest records none.
    std::vector<FileCheckEntry> recovery;
};

// Nothing when the manifest can't be read or lacks what a merge needs (count, target,
// a piece path), or has password keys that can't be read.
std::optional<MergePlan> plan_merge(FileSystem& files, const std::string& manifest_path);

// The pieces of a plan with check data, and its recovery pieces, as one set.
RecoverySet recovery_set_of(const MergePlan& plan);

}  // namespace sundrel
