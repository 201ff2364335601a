#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sundrel {

// Every name a split gives: its pieces, its recovery pieces, its manifest and the
// backup of its source. The commands that look for a set's files ask these too, so a
// file is a set's own only under the name the split would give it.

// How pieces are named: this program's own NAME_N.ext, or NAME.ext.001, the
// numbering other joiners and `cat NAME.ext.*` take in order.
enum class PieceNameStyle { underscore, numbered };

// The one naming rule of pieces, for the split that writes them and every command
// that looks for them. underscore: save directory + base name + "_" + n + extension.
// numbered: save directory + file name + "." + n in at least `digits` digits.
std::string piece_path_of(const std::string& save_directory, const std::string& source_path,
                          std::int64_t n, PieceNameStyle style = PieceNameStyle::underscore,
                          std::size_t digits = 3);

// The other way round: the number n >= 1 for which piece_path_of() names piece n of
// the set of `source_path` (only its file name counts) `name`; nothing for a name that
// is no piece of that set, whatever digits it bears.
std::optional<std::int64_t> piece_number_of(std::string_view name, const std::string& source_path,
                                            PieceNameStyle style = PieceNameStyle::underscore,
                                            std::size_t digits = 3);

// The source file name whose underscore-style piece `name` is ("film.mkv" for
// "film_3.mkv"), for a name met without its manifest; nothing for a name no split gives
// a piece.
std::optional<std::string> underscore_source_of(std::string_view name);

// The digits of a numbered set of `count` pieces: as many as the count has, at least
// 3, so that the names sort in order. A stream's count is known too late: 3.
std::size_t numbered_digits(std::int64_t count);

// The manifest key that records the numbered style (absent for the underscore one),
// its value piece 1's number as named: "001", "0001", ….
inline constexpr std::string_view name_style_key = "分割文件格式";
std::string numbered_style_value(std::size_t digits);
// The digits a recorded value gives; 0 when it is no such value.
std::size_t numbered_style_digits(std::string_view value);

// save directory + base name + "_r" + i + ".qrec", i from 1: beside the pieces of
// piece_path_of().
std::string recovery_piece_path_of(const std::string& save_directory,
                                   const std::string& source_path, std::int64_t i);
// The other way round: the i >= 1 of the recovery piece of `source_path`'s set named `name`.
std::optional<std::int64_t> recovery_piece_number_of(std::string_view name,
                                                     const std::string& source_path);

inline constexpr std::string_view manifest_extension = ".qorvani";

// directory + base name + ".qorvani", beside the source.
std::string manifest_path_of(std::string_view source);

// directory + base name + ".bak", beside the source.
std::string backup_path_of(const std::string& source);

}  // namespace sundrel
