#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/image_stream.h"
#include "engine/key_parameters.h"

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

// How pieces are named: this program's own NAME_N.ext, or NAME.ext.001, the
// numbering other joiners and `cat NAME.ext.*` take in order.
enum class PieceNameStyle { underscore, numbered };

// The one naming rule of pieces, for the split that writes them and every command
// that looks for them. underscore: save directory + base name + "_" + n + extension.
// numbered: save directory + file name + "." + n in at least `digits` digits.
std::string piece_path_of(const std::string& save_directory, const std::string& source_path,
                          std::int64_t n, PieceNameStyle style = PieceNameStyle::underscore,
                          std::size_t digits = 3);

// The digits of a numbered set of `count` pieces: as many as the count has, at least
// 3, so that the names sort in order. A stream's count is known too late: 3.
std::size_t numbered_digits(std::int64_t count);

// The manifest key that records the numbered style (absent for the underscore one),
// its value piece 1's number as named: "001", "0001", ….
inline constexpr std::string_view name_style_key = "分割文件格式";
std::string numbered_style_value(std::size_t digits);
// The digits a recorded value gives; 0 when it is no such value.
std::size_t numbered_style_digits(std::string_view value);

}  // namespace sundrel
