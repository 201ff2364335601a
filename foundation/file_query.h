#pragma once

#include <cstdint>
#include <string>

#include "foundation/date_text.h"

namespace sundrel {

// The queries look the path up as a directory search: "*" and "?" in its last
// component match as wildcards (every other character, "[" included, is literal),
// the first matching entry in byte order counts, and a path ending in "/" matches
// nothing.

// True when the path names an existing directory (a trailing "/" is accepted).
bool is_directory(const std::string& path);

bool file_exists(const std::string& path);

// The size in bytes of the first match (never wrapped to 32 bits); 0 for a
// directory; -1 when nothing matches.
std::int64_t file_size(const std::string& path);

// Birth time when the file system records one, else the modification time, in local
// time; 100-01-01 00:00:00 when nothing matches.
DateTime file_creation_time(const std::string& path);

}  // namespace sundrel
