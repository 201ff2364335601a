#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/key_parameters.h"

namespace sundrel {

enum class SplitModeIndex : std::int32_t { by_count = 0, by_size = 1, by_keyword = 2 };

inline constexpr std::int32_t unit_kb = 1024;
inline constexpr std::int32_t unit_m = 1024000;
// A size in bytes, as a medium's preset gives it.
inline constexpr std::int32_t unit_byte = 1;

// The inputs of one split as taken from the window (or the command line).
struct SplitRequest {
    std::string source_path;
    std::string save_directory;  // prefix of every piece path, used exactly as given
    std::int32_t mode = -1;      // 0 by count, 1 by size, 2 by keyword, -1 none
    std::string count_text;
    std::string size_text;
    std::int32_t unit_factor = -1;  // 1024, 1024000, 1, or -1 when no unit is selected
    std::string keyword;
    // Password encryption: the split asks the prompter for a new password. The key
    // parameters are made afresh unless given (a test's fixed salt).
    bool with_password = false;
    std::optional<KeyParameters> key_parameters;
};

// The text a number box shows after a split starts: real_text of |text_to_number|.
std::string normalise_number_text(const std::string& text);

// save directory + base name + "_" + n + extension.
std::string piece_path_of(const std::string& save_directory, const std::string& source_path,
                          std::int64_t n);

}  // namespace sundrel
