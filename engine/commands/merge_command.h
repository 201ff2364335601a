#pragma once

#include <string>

#include "engine/base/command_outcome.h"
#include "engine/base/engine_context.h"
#include "engine/base/file_system.h"

namespace sundrel {

// Rebuilds the file from the pieces the manifest names, replacing the recorded source
// path atomically, then deletes pieces and manifest.
CommandOutcome merge_from_manifest(const std::string& manifest_path, const EngineContext& context);

// Joins the pieces into `out` (standard output) as they are checked; no target is
// written and nothing is deleted. A mismatch found after bytes went out still stops
// the command with its message; `out` is finished only on success.
CommandOutcome merge_to_stream(const std::string& manifest_path, OutputFile& out,
                               const EngineContext& context);

}  // namespace sundrel
