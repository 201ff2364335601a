#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/base/file_system.h"
#include "engine/base/progress_meter.h"
#include "engine/base/step_failure.h"
#include "engine/recovery/recovery_set.h"
#include "engine/recovery/recovery_stripes.h"

namespace sundrel {

// failed_path: the piece that could not be read, or the recovery piece that could not
// be written. Never a manifest failure: no manifest is written here.
struct RecoveryWriteResult : StepResult {
    using Failure = StepFailure;
    std::vector<FileCheckEntry> recovery;  // path, size and XXH3-128 of each, when written
};

// Writes one recovery piece per path in `recovery_paths` over the pieces at
// `piece_paths` (in piece order, already written) as they are on disk, stripe by
// stripe within the recovery memory budget. Each is as long as the largest piece; the
// shorter pieces count as padded with zeros. New files get `permissions` less the
// umask; `durable` syncs each before it is closed. On any failure the recovery pieces
// written so far are deleted. Throws std::invalid_argument when the counts don't fit
// RecoveryCoder::fits(). Progress: step recovering, done / total in bytes of one piece.
RecoveryWriteResult write_recovery_pieces(FileSystem& files,
                                          std::span<const std::string> piece_paths,
                                          std::span<const std::string> recovery_paths,
                                          std::uint32_t permissions, bool durable,
                                          ProgressMeter& meter,
                                          std::int64_t memory_budget = recovery_memory_budget);

}  // namespace sundrel
