/*
 * Converts between bytes and hex digit text: hex_text writes two digits a byte from a
 * sixteen-character table, bytes_of_hex reads pairs back through digit_value and stops at the
 * first bad pair, and is_hex_text only asks whether that read succeeds.
 */
#include "foundation/hex_text.h"

namespace sundrel {
namespace {

// The value of one digit; -1 for any other character.
int digit_value(char digit, HexReading reading) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    // Upper-case letters count only when the reader accepts any case; with lower_case, "A" gives
    // -1 and the whole read fails.
    if (reading == HexReading::any_case && digit >= 'A' && digit <= 'F') {
        return digit - 'A' + 10;
    }
    return -1;
}

}  // namespace

std::string hex_text(std::span<const std::uint8_t> bytes, HexLetters letters) {
    const char* digits = letters == HexLetters::lower ? "0123456789abcdef" : "0123456789ABCDEF";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        // The high four bits pick the first digit: 0xA7 gives "a" then "7".
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 0x0f]);
    }
    return hex;
}

std::optional<ByteBuffer> bytes_of_hex(std::string_view digits, HexReading reading) {
    // Rejecting an odd count first also keeps digits[i + 1] inside the text in the loop below.
    if (digits.size() % 2 != 0) {
        return std::nullopt;
    }
    ByteBuffer bytes;
    bytes.reserve(digits.size() / 2);
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int high = digit_value(digits[i], reading);
        const int low = digit_value(digits[i + 1], reading);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // A pair "3f" gives 3 << 4 | 15, the byte 63.
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return bytes;
}

bool is_hex_text(std::string_view digits, HexReading reading) {
    return bytes_of_hex(digits, reading).has_value();
}

}  // namespace sundrel
