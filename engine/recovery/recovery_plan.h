#pragma once

#include <string>
#include <vector>

#include "engine/base/file_system.h"
#include "engine/manifest/piece_manifest.h"
#include "engine/recovery/recovery_set.h"

namespace sundrel {

// The recovery pieces a manifest records, in order, with their paths resolved as the
// pieces' are. Empty when it records none, or when a key of them is missing or ill
// formed (a manifest with only some of them counts as one without). A piece without a
// recorded path is looked for beside the manifest under the name a split gives it.
std::vector<FileCheckEntry> read_recovery_entries(FileSystem& files, const PieceManifest& manifest,
                                                  const std::string& folder,
                                                  const std::string& target);

}  // namespace sundrel
