#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/base/file_system.h"
#include "engine/base/step_failure.h"
#include "engine/manifest/piece_manifest.h"
#include "engine/recovery/recovery_set.h"

namespace sundrel {

// True when `pieces` pieces and `recovery` recovery pieces fit one recovery set; no
// recovery pieces always fit.
bool recovery_count_fits(std::int64_t pieces, int recovery);

// Where a split's recovery pieces 1 to `recovery` go: beside its pieces.
std::vector<std::string> recovery_paths_of(const std::string& save_directory,
                                           const std::string& source, int recovery);

// Writes the recovery pieces over the split's pieces as they are on disk (enciphered
// pieces enciphered), then records them in the manifest: the count, and for each its
// path (when piece paths are recorded), size and SHA-256. Recovery pieces that fail
// or are cancelled midway are removed again.
StepResult add_recovery_pieces(FileSystem& files, std::span<const std::string> pieces,
                               std::span<const std::string> recovery_paths,
                               std::uint32_t permissions, bool durable, bool record_paths,
                               ManifestWriter& manifest, ProgressMeter& meter);

}  // namespace sundrel
