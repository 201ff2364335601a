#pragma once

#include <string>

namespace sundrel {

// The path against the current directory, "." parts and doubled "/" removed; links are
// not resolved. A trailing "/" stays.
std::string absolute_path(const std::string& path);

}  // namespace sundrel
