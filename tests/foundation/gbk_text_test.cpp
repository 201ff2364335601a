/*
 * Tests utf8_to_gbk and gbk_to_utf8. They use GBK bytes where GBK has the character and GB18030
 * four-byte sequences for the rest. Malformed input is refused with an empty optional. gbk() is
 * the helper that gives bytes directly, and utf8_of is a local UTF-8 encoder for sweeping code
 * points in the round-trip test.
 */
#include "foundation/gbk_text.h"

#include <gtest/gtest.h>

#include <string>

namespace sundrel {
namespace {

// Standard UTF-8 by code point range: one byte below 0x80, two below 0x800, three below 0x10000,
// otherwise four. It does not reject surrogates; the caller skips them.
std::string utf8_of(char32_t code) {
    std::string s;
    if (code < 0x80) {
        s += static_cast<char>(code);
    } else if (code < 0x800) {
        s += static_cast<char>(0xC0 | (code >> 6));
        s += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        s += static_cast<char>(0xE0 | (code >> 12));
        s += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (code >> 18));
        s += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (code & 0x3F));
    }
    return s;
}

TEST(GbkText, GbkBytesFirstAndGb18030ForTheRest) {
    const struct {
        const char* utf8;
        std::string gbk;
    } cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"中", "\xD6\xD0"},
        {"件", "\xBC\xFE"},
        {"文件信息", "\xCE\xC4\xBC\xFE\xD0\xC5\xCF\xA2"},
        {"€", "\x80"},  // GBK has it as one byte
        {"é", "\xA8\xA6"},
        {"😀", "\x94\x39\xFC\x36"},   // beyond the basic plane: GB18030 four bytes
        {"𠀀", "\x95\x32\x82\x36"},  // CJK extension B
        {"a€😀中/x", "a\x80\x94\x39\xFC\x36\xD6\xD0/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        const auto gbk = utf8_to_gbk(c.utf8);
        ASSERT_TRUE(gbk);
        EXPECT_EQ(*gbk, c.gbk);
        // Each case must also read back to the same UTF-8.
        EXPECT_EQ(gbk_to_utf8(*gbk), std::string(c.utf8));
    }
    EXPECT_EQ(gbk("文件信息"), "\xCE\xC4\xBC\xFE\xD0\xC5\xCF\xA2");
}

TEST(GbkText, CharactersGbkWouldDropSilentlyAreKept) {
    // The language tag characters vanish in glibc's GBK without an error.
    const std::string tagged =
        "a\xF3\xA0\x80\x81"
        "b";
    const auto gbk = utf8_to_gbk(tagged);
    ASSERT_TRUE(gbk);
    // More than the two bytes of "a" and "b" shows the middle character became bytes instead of
    // disappearing.
    EXPECT_GT(gbk->size(), 2u);
    EXPECT_EQ(gbk_to_utf8(*gbk), tagged);
}

TEST(GbkText, InvalidUtf8IsRefused) {
    // The inputs are a bad lead byte, a cut-off sequence, an overlong form, an encoded surrogate,
    // a cut-off three-byte sequence and a lone continuation byte.
    for (const char* text : {"\xFF", "a\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xE4\xB8", "\x80"}) {
        EXPECT_FALSE(utf8_to_gbk(text)) << text;
    }
}

TEST(GbkText, UndecodableBytesAreRefused) {
    // Cut-off two- and four-byte sequences, a byte no sequence starts with, and a lone lead byte.
    for (const char* bytes : {"\x81", "a\xFF", "\x81\x30", "\x81\x30\x81", "\xD6"}) {
        EXPECT_FALSE(gbk_to_utf8(bytes)) << bytes;
    }
    // Both forms of the euro sign read back as one.
    EXPECT_EQ(gbk_to_utf8("\x80"), "€");
    EXPECT_EQ(gbk_to_utf8("\xA2\xE3"), "€");
    // A std::string with an explicit length keeps the embedded NUL, and the conversion must keep
    // it too.
    EXPECT_EQ(gbk_to_utf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(GbkText, EveryConvertibleCharacterRoundTrips) {
    std::size_t converted = 0;
    // Every basic-plane code point is tried; above that, every 61st keeps the run short.
    // Surrogates are skipped because they are not characters.
    for (char32_t code = 1; code <= 0x10FFFF; code += code < 0x10000 ? 1 : 61) {
        if (code >= 0xD800 && code <= 0xDFFF) {
            continue;
        }
        const std::string text = utf8_of(code);
        const auto gbk = utf8_to_gbk(text);
        if (!gbk) {
            continue;  // a few private-use characters have no place in GB18030
        }
        ++converted;
        ASSERT_EQ(gbk_to_utf8(*gbk), text) << std::hex << static_cast<unsigned>(code);
    }
    // The lower bound shows the sweep converted most characters rather than skipping them.
    EXPECT_GT(converted, 60000u);
}

}  // namespace
}  // namespace sundrel
