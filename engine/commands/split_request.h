#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/password/key_parameters.h"
#include "engine/stream/image_stream.h"

namespace sundrel {

enum class SplitMode { none, by_count, by_size, by_keyword };

// The mode at `index` of the window's mode list (by count, by size, by keyword); none
// for no selection (-1) or any other index.
SplitMode split_mode_at(int index);

inline constexpr std::int32_t unit_kb = 1024;
inline constexpr std::int32_t unit_m = 1024000;
// A size in bytes, as a medium's preset gives it.
inline constexpr std::int32_t unit_byte = 1;

// The inputs of one split as taken from the window (or the command line).
struct SplitRequest {
    std::string source_path;
    std::string save_directory;  // prefix of every piece path, used exactly as given
    SplitMode mode = SplitMode::none;
    std::string count_text;
    std::string size_text;
    std::int32_t unit_factor = -1;  // 1024, 1024000, 1, or -1 when no unit is selected
    std::string keyword;
    // Password encryption: the split asks the prompter for a new password. The key
    // parameters are made afresh unless given (a test's fixed salt).
    bool with_password = false;
    std::optional<KeyParameters> key_parameters;
    // A stream to cut instead of a file (standard input), by size only; its length is
    // known at its end. `source_path` then names the file a merge rebuilds.
    ImageStream* input_stream = nullptr;
};

// The text a number box shows after a split starts: real_text of |text_to_number|.
std::string normalise_number_text(const std::string& text);

}  // namespace sundrel
