#include "foundation/hex_text.h"

namespace sundrel {

std::string hex_text(std::span<const std::uint8_t> bytes, HexLetters letters) {
    const char* digits = letters == HexLetters::lower ? "0123456789abcdef" : "0123456789ABCDEF";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 0x0f]);
    }
    return hex;
}

}  // namespace sundrel
