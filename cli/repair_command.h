#pragma once

#include <ostream>
#include <string>

#include "engine/file_system.h"

namespace sundrel {

// `sundrel-cli repair`: rewrites the missing or damaged pieces and recovery pieces of a
// manifest in place from the others, and merges nothing. Exit status 0 when the set is
// intact afterwards, 1 when it can't be repaired (nothing is changed then) or a file
// can't be read or written.
int run_repair(const std::string& manifest_path, FileSystem& files, std::ostream& out,
               std::ostream& err);

}  // namespace sundrel
