#pragma once

#include <string>

#include "engine/command_outcome.h"
#include "engine/engine_context.h"

namespace sundrel {

// Rebuilds the file from the pieces the manifest names, replacing the recorded source
// path atomically, then deletes pieces and manifest.
CommandOutcome merge_from_manifest(const std::string& manifest_path, const EngineContext& context);

}  // namespace sundrel
