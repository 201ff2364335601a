#pragma once

#include <string>

#include "engine/manifest/recipient_set.h"

namespace sundrel {

// save directory + file name + ".sha256": beside the pieces, named after the file.
std::string sums_path_of(const std::string& save_directory, const std::string& source_path);

// The lines `sha256sum -c` checks: one per piece, then one for the whole file.
// Names holding a backslash or a line break get sha256sum's escaped form.
std::string sums_text(const RecipientSet& set);

}  // namespace sundrel
