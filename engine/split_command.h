#pragma once

#include "engine/command_outcome.h"
#include "engine/engine_context.h"
#include "engine/split_request.h"

namespace sundrel {

// Cuts the source into numbered pieces and writes the manifest beside it. Normalises
// the request's count and size texts first (the window shows them).
CommandOutcome split_file(SplitRequest& request, const EngineContext& context);

}  // namespace sundrel
