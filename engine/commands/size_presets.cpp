/*
 * Holds a fixed table of medium sizes and looks one up by name with a linear search. Returned
 * pointers and the span refer to the static array.
 */
#include "engine/commands/size_presets.h"

#include <array>

namespace sundrel {

namespace {

// A mib is 2^20 bytes, so the CD preset is 700 × 1,048,576 = 734,003,200 bytes.
constexpr std::int64_t mib = std::int64_t{1} << 20;

constexpr std::array<SizePreset, 6> presets{{
    // FAT32 stores a file's size in 32 bits.
    {"fat32", "FAT32", (std::int64_t{1} << 32) - 1},
    {"cd", "CD", 700 * mib},
    {"dvd", "DVD", 4'700'000'000},
    {"dvd-dl", "DVD 双层", 8'500'000'000},
    {"bd", "蓝光 BD", 25'000'000'000},
    {"mail", "邮件附件", 25'000'000},
}};

}  // namespace

std::span<const SizePreset> size_presets() {
    return presets;
}

const SizePreset* find_size_preset(std::string_view name) {
    for (const SizePreset& preset : presets) {
        if (preset.name == name) {
            return &preset;
        }
    }
    return nullptr;
}

}  // namespace sundrel
