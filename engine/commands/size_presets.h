#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace sundrel {

// A medium's largest file, for a split by size whose pieces must fit it. The window
// offers them beside the size box, the command line as names of -s.
struct SizePreset {
    std::string_view name;   // as typed after -s
    std::string_view label;  // as the window lists it
    std::int64_t bytes;
};

std::span<const SizePreset> size_presets();

// The preset of that name, or null.
const SizePreset* find_size_preset(std::string_view name);

}  // namespace sundrel
