#pragma once

#include "engine/base/command_outcome.h"
#include "engine/base/engine_context.h"
#include "engine/commands/split_request.h"

namespace sundrel {

// Cuts the source into numbered pieces and writes the manifest beside it. The count and
// size texts are read as normalise_number_text gives them.
CommandOutcome split_file(const SplitRequest& request, const EngineContext& context);

}  // namespace sundrel
