#pragma once

#include <string>

#include "engine/base/engine_context.h"
#include "engine/commands/verify_command.h"

namespace sundrel {

// Checks a set written without a manifest (see foreign_set.h), found from any of its
// pieces, against every line of the check files beside it; writes nothing. The report
// is a manifest check's: each piece's state (with the system's reason when it can't be
// read), a hole in the numbering as a missing piece, the joined file when check data
// names it, and the check files used or ignored. Refused with the merge's message when
// `piece_path` (absolute) names no piece of a set. Progress and cancel come from the
// context; the prompter is asked nothing.
SetReport verify_foreign_set(const std::string& piece_path, const EngineContext& context);

}  // namespace sundrel
