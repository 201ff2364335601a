#pragma once

#include <string>
#include <unordered_set>

namespace sundrel {

// The names in a folder (ending in "/"), read once so a set of many thousand pieces is
// looked up without a query per name. Empty when the folder can't be read.
std::unordered_set<std::string> folder_entries(const std::string& folder);

}  // namespace sundrel
