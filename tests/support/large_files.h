#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace sundrel::testing {

// A file of `size_mib` MiB made fast: one random MiB over and over, each copy stamped
// with its number so that no two pieces are alike. Fails the test when it can't.
void write_large_file(const std::string& path, std::size_t size_mib);

// Every entry of a folder by name: its size and a checksum of its content (0 and the
// empty checksum for anything but a regular file). Equal states: the same files.
using FolderState = std::map<std::string, std::pair<std::uintmax_t, std::uint64_t>>;
FolderState folder_state(const std::string& folder);

}  // namespace sundrel::testing
