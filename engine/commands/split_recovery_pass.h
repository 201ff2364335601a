#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/file_system.h"
#include "engine/base/step_failure.h"
#include "engine/commands/split_plan.h"
#include "engine/recovery/source_recovery.h"

namespace sundrel {

// Whether a split's recovery pieces are coded from its source in the pass that writes
// its pieces: where the pieces are plain ranges of the source, cut by count or size.
// Enciphered or encrypted pieces are not the source's bytes, a keyword's parts are known
// only as they are cut, and a stream can't be read twice: their recovery pieces are
// coded over the pieces as written, after them.
bool recovery_beside_pieces(const SplitPlan& plan);

// The coding of the plan's recovery pieces from `source`, their files created. Nothing,
// with the failure in `failure`, when one can't be.
std::unique_ptr<SourceRecovery> start_recovery_beside(FileSystem& files, const SplitPlan& plan,
                                                      InputFile& source, std::uint32_t permissions,
                                                      StepResult& failure);

}  // namespace sundrel
