#pragma once

#include <string>
#include <string_view>

namespace sundrel {

// On this platform "/" is the only path separator; the name is kept from the
// window program's vocabulary: it appends the separator when it is missing.
std::string ensure_trailing_backslash(std::string_view path);

// After the last "/" that is followed by a character other than "/" and is not the
// last character; a trailing separator stays with the last component.
std::string file_name_of(std::string_view path);

// From the last full stop to the end; a "/" or a blank forgets a full stop seen before.
std::string extension_of(std::string_view path);

std::string base_name_of(std::string_view path);

// Keeps the separator that ends the directory.
std::string directory_of(std::string_view path);

}  // namespace sundrel
