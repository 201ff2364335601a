#include "engine/manifest/manifest_value.h"

#include <cstdint>

#include "foundation/gbk_text.h"
#include "foundation/hex_text.h"
#include "foundation/profile_file.h"

namespace sundrel {
namespace {

// No scrambled GBK text begins with this byte: it would unscramble to 0xFF, which
// neither GBK nor GB18030 uses.
constexpr char hex_marker = '\x01';
// Second byte of the hex form: what the scrambled bytes were made from.
constexpr char from_gbk = 'G';
constexpr char from_raw_bytes = 'B';

std::uint8_t shifted(std::uint8_t byte, int offset) {
    // The low 8 bits of the sum (or of the two's-complement difference).
    return static_cast<std::uint8_t>((static_cast<int>(byte) + offset) & 0xFF);
}

std::string shift_all(std::string_view value, int offset) {
    std::string result(value);
    for (char& c : result) {
        c = static_cast<char>(shifted(static_cast<std::uint8_t>(c), offset));
    }
    return result;
}

// True when the profile layer hands these bytes back unchanged.
bool read_back_unchanged(std::string_view stored) {
    if (stored.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos) {
        return false;
    }
    return profile_value(stored) == stored;
}

std::string hex_form(char source, std::string_view scrambled) {
    return std::string{hex_marker, source} +
           hex_text({reinterpret_cast<const std::uint8_t*>(scrambled.data()), scrambled.size()},
                    HexLetters::upper);
}

std::string decoded_or_raw(const std::string& gbk_bytes) {
    auto utf8 = gbk_to_utf8(gbk_bytes);
    return utf8 ? *utf8 : gbk_bytes;
}

}  // namespace

std::string scramble_value(std::string_view value, int offset) {
    return shift_all(value, offset);
}

std::string unscramble_value(std::string_view value, int offset) {
    std::string result = shift_all(value, -offset);
    // Like bytes_to_text: the text ends before the first zero byte.
    const auto zero = result.find('\0');
    if (zero != std::string::npos) {
        result.resize(zero);
    }
    return result;
}

std::string encode_manifest_value(std::string_view value) {
    if (auto gbk_bytes = utf8_to_gbk(value)) {
        std::string scrambled = scramble_value(*gbk_bytes);
        if (read_back_unchanged(scrambled)) {
            return scrambled;
        }
        return hex_form(from_gbk, scrambled);
    }
    // A name that isn't UTF-8 (a file system in another encoding) keeps its bytes.
    return hex_form(from_raw_bytes, scramble_value(value));
}

std::string decode_manifest_value(std::string_view stored) {
    if (stored.size() >= 2 && stored[0] == hex_marker) {
        const auto scrambled = bytes_of_hex(stored.substr(2), HexReading::any_case);
        if (!scrambled) {
            return {};
        }
        std::string bytes =
            unscramble_value({reinterpret_cast<const char*>(scrambled->data()), scrambled->size()});
        return stored[1] == from_raw_bytes ? bytes : decoded_or_raw(bytes);
    }
    return decoded_or_raw(unscramble_value(stored));
}

}  // namespace sundrel
