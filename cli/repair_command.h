#pragma once

#include <ostream>

#include "engine/commands/repair_command.h"

namespace sundrel {

// `sundrel-cli repair`: what the repair found and rewrote, then a summary. Exit status 0
// when the set is intact afterwards, 1 when it can't be repaired (nothing is changed
// then) or a file can't be read or written. A cancelled repair prints nothing here.
int print_repair(const RepairReport& report, std::ostream& out, std::ostream& err);

}  // namespace sundrel
