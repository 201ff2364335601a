#pragma once

#include <string>
#include <string_view>

namespace sundrel {

// The full-width forms users type with a Chinese input method, narrowed to ASCII
// before a text is read as a number. These are the characters of GBK's row A3, which
// become the ASCII character of their second byte less 0x80: U+FF01..U+FF5E without
// U+FF04 become "!".."~" (the full-width dollar sign lies in row A1), the full-width
// yen sign U+FFE5 becomes "$" and the full-width macron U+FFE3 "~". Further the
// ideographic space U+3000 becomes a blank and the stars U+2605 and U+2606 "*".
// Every other character stays as it is.
std::string narrow_full_width(std::string_view text);

}  // namespace sundrel
