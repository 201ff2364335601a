#include "foundation/full_width.h"

#include "foundation/text_ops.h"

namespace sundrel {

namespace {

// The ASCII form of a three-byte character, or 0 when it has none.
char narrowed(char32_t code) {
    // The full-width dollar sign is GBK's A1E7, outside the narrowed row: it stays.
    if (code >= 0xFF01 && code <= 0xFF5E && code != 0xFF04) {
        return static_cast<char>(code - 0xFF01 + 0x21);
    }
    switch (code) {
        case 0xFFE5:
            return '$';
        case 0xFFE3:
            return '~';
        case 0x3000:
            return ' ';
        case 0x2605:
        case 0x2606:
            return '*';
        default:
            return 0;
    }
}

}  // namespace

std::string narrow_full_width(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = character_length(text, i);
        char ascii = 0;
        if (length == 3) {
            const auto byte = [&](std::size_t k) {
                return static_cast<char32_t>(static_cast<unsigned char>(text[i + k]));
            };
            ascii = narrowed(((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F));
        }
        if (ascii != 0) {
            result += ascii;
        } else {
            result.append(text.substr(i, length));
        }
        i += length;
    }
    return result;
}

}  // namespace sundrel
