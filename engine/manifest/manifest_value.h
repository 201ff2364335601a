#pragma once

#include <string>
#include <string_view>

namespace sundrel {

inline constexpr int scramble_offset = 770;

// Byte by byte: (b + offset) mod 256, over the value's on-disk bytes.
std::string scramble_value(std::string_view value, int offset = scramble_offset);

// (b - offset) mod 256; ends before the first byte that unscrambles to zero.
std::string unscramble_value(std::string_view value, int offset = scramble_offset);

// The stored form of a manifest value (UTF-8 in): the scrambled GBK bytes as the
// whole value whenever the profile layer gives them back unchanged, else a hex form
// behind a marker byte that no scrambled GBK text begins with.
std::string encode_manifest_value(std::string_view value);

// The inverse: the UTF-8 value of a stored form, as read with profile_value().
std::string decode_manifest_value(std::string_view stored);

}  // namespace sundrel
