#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/base/file_system.h"
#include "engine/base/step_failure.h"
#include "engine/manifest/piece_manifest.h"
#include "engine/recovery/recovery_set.h"
#include "engine/recovery/recovery_writer.h"

namespace sundrel {

// True when `pieces` pieces and `recovery` recovery pieces fit one recovery set; no
// recovery pieces always fit.
bool recovery_count_fits(std::int64_t pieces, int recovery);

// Where a split's recovery pieces 1 to `recovery` go: beside its pieces.
std::vector<std::string> recovery_paths_of(const std::string& save_directory,
                                           const std::string& source, int recovery);

// Records recovery pieces `written` in the manifest: the count, and for each its path
// (when piece paths are recorded), size and hash. A failure of the writing passes on.
StepResult record_recovery_pieces(const RecoveryWriteResult& written, bool record_paths,
                                  ManifestWriter& manifest);

}  // namespace sundrel
