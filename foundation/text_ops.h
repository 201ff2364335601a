#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/byte_buffer.h"

namespace sundrel {

// Texts are UTF-8 inside the program; lengths, counts and positions are bytes.
std::int64_t text_length(std::string_view text);
std::string text_left(std::string_view text, std::int64_t count);
std::string text_right(std::string_view text, std::int64_t count);

// A to Z become a to z; bytes of multi-byte characters are never changed.
std::string ascii_lower(std::string_view text);

ByteBuffer text_to_bytes(std::string_view text);

// The bytes up to the first zero byte.
std::string bytes_to_text(const ByteBuffer& bytes);

// Length in bytes of the character that starts at `text[index]`: a well-formed UTF-8
// sequence counts as one character, any other byte stands alone.
std::size_t character_length(std::string_view text, std::size_t index);

}  // namespace sundrel
