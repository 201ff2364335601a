#pragma once

#include <ostream>
#include <string>

#include "engine/base/file_system.h"

namespace sundrel {

// `sundrel-cli verify PIECE` for a set without a manifest: one line per piece and one
// for the whole file when check data names it, then a summary. Exit status 0 when
// nothing is missing and every line of check data matches, 1 otherwise.
int run_foreign_verify(const std::string& piece_path, FileSystem& files, std::ostream& out,
                       std::ostream& err);

}  // namespace sundrel
