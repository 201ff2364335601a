#pragma once

#include <ostream>

#include "engine/commands/verify_command.h"

namespace sundrel {

// `sundrel-cli verify`, of a manifest's set or of one found without a manifest: the check
// files used (and those ignored, on `err`), one line per piece and per recovery piece,
// the whole file's line, then a summary. Exit status 0 when every piece is intact (or,
// without check data, present), 3 when some are lost but the recovery pieces can rebuild
// them, 1 otherwise. A cancelled check prints nothing here.
int print_verify(const SetReport& report, std::ostream& out, std::ostream& err);

}  // namespace sundrel
