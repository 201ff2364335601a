#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sundrel {

// UTF-8 to the on-disk form: GBK, with GB18030 for characters GBK lacks.
// Empty optional when the text is not valid UTF-8.
std::optional<std::string> utf8_to_gbk(std::string_view utf8);

// GBK or GB18030 bytes to UTF-8. Empty optional when the bytes don't decode.
std::optional<std::string> gbk_to_utf8(std::string_view gbk);

// Convenience for texts known to convert (names and keys fixed by the program).
std::string gbk(std::string_view utf8);

}  // namespace sundrel
