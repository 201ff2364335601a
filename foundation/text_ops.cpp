/*
 * Byte-level text helpers. Lengths and the left and right cuts count bytes. character_length
 * measures one UTF-8 character at a time, so ascii_lower can step over a multi-byte character
 * whole instead of looking at its bytes one by one.
 */
#include "foundation/text_ops.h"

#include <algorithm>

namespace sundrel {

std::int64_t text_length(std::string_view text) {
    return static_cast<std::int64_t>(text.size());
}

std::string text_left(std::string_view text, std::int64_t count) {
    if (count < 1) {
        return {};
    }
    // A count above the size takes the whole text, so text_left("abc", 10) gives "abc". Only
    // counts of at least 1 reach this cast, so it stays non-negative.
    const auto length = std::min(static_cast<std::size_t>(count), text.size());
    return std::string(text.substr(0, length));
}

std::string text_right(std::string_view text, std::int64_t count) {
    if (count < 1) {
        return {};
    }
    const auto length = std::min(static_cast<std::size_t>(count), text.size());
    // The cut starts at the size minus the clamped length: "abcdef" with count 2 starts at 4 and
    // gives "ef".
    return std::string(text.substr(text.size() - length));
}

std::string ascii_lower(std::string_view text) {
    std::string result(text);
    for (std::size_t i = 0; i < result.size();) {
        // i is below the size here, so the length is at least 1 and the loop always advances. A
        // stray byte of 0x80 or above gets length 1 but is never in A to Z.
        const std::size_t length = character_length(result, i);
        if (length == 1 && result[i] >= 'A' && result[i] <= 'Z') {
            result[i] = static_cast<char>(result[i] - 'A' + 'a');
        }
        i += length;
    }
    return result;
}

ByteBuffer text_to_bytes(std::string_view text) {
    return ByteBuffer(text.begin(), text.end());
}

std::string bytes_to_text(const ByteBuffer& bytes) {
    // Without a zero byte the whole buffer becomes the text.
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    return std::string(bytes.begin(), end);
}

std::size_t character_length(std::string_view text, std::size_t index) {
    if (index >= text.size()) {
        return 0;
    }
    const auto byte = [&](std::size_t at) {
        // Positions past the end read as 0. That fails every range check below, so a sequence cut
        // off by the end of the text counts as single bytes.
        return at < text.size() ? static_cast<unsigned char>(text[at]) : 0u;
    };
    const unsigned lead = byte(index);
    if (lead < 0x80) {
        return 1;
    }
    // The ranges of a well-formed sequence (no overlong forms, no surrogates, nothing
    // beyond U+10FFFF): the second byte's range depends on the lead byte.
    std::size_t length = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    // 0xC0 and 0xC1 could only start overlong forms, and 0xF5 and above lie beyond U+10FFFF, so
    // they fall to the last branch and stand alone.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            // After 0xE0 a second byte below 0xA0 would be overlong. After 0xED, second bytes
            // above 0x9F would encode surrogates: ED A0 80 gives 1.
            low = 0xA0;
        } else if (lead == 0xED) {
            high = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            // After 0xF0 a second byte below 0x90 would be overlong. After 0xF4, a second byte
            // above 0x8F would go past U+10FFFF.
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;
        }
    } else {
        return 1;
    }
    const unsigned second = byte(index + 1);
    if (second < low || second > high) {
        return 1;
    }
    // Every byte after the second must be a plain continuation byte, 0x80 to 0xBF.
    for (std::size_t k = 2; k < length; ++k) {
        const unsigned next = byte(index + k);
        if (next < 0x80 || next > 0xBF) {
            return 1;
        }
    }
    return length;
}

}  // namespace sundrel
