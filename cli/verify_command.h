#pragma once

#include <ostream>
#include <string>

#include "engine/file_system.h"

namespace sundrel {

// `sundrel-cli verify`: one line per piece and per recovery piece, then a summary. Exit
// status 0 when every piece is intact (or, without check data, present), 3 when some are
// lost but the recovery pieces can rebuild them, 1 otherwise.
int run_verify(const std::string& manifest_path, FileSystem& files, std::ostream& out,
               std::ostream& err);

}  // namespace sundrel
