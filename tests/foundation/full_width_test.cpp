// The narrowing table is checked against the system's own GBK decoder: every GBK
// character the narrowing covers, decoded to UTF-8, must narrow to its ASCII form.
#include "foundation/full_width.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>

#include "foundation/number_text.h"

namespace sundrel {
namespace {

// Decodes one two-byte GBK character to UTF-8 with iconv. It returns nullopt if the converter
// can't be opened or the pair isn't a whole valid character. Eight output bytes is more than one
// character needs.
std::optional<std::string> decode_gbk(unsigned char lead, unsigned char trail) {
    iconv_t handle = iconv_open("UTF-8", "GBK");
    if (handle == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    char out[8];
    char* source = in;
    char* target = out;
    std::size_t source_left = sizeof in;
    std::size_t target_left = sizeof out;
    const std::size_t result = iconv(handle, &source, &source_left, &target, &target_left);
    iconv_close(handle);
    // Input left over means iconv stopped before the end of the pair.
    if (result == static_cast<std::size_t>(-1) || source_left != 0) {
        return std::nullopt;
    }
    return std::string(out, static_cast<std::size_t>(target - out));
}

// Every trail byte from 0xA1 to 0xFE must decode and narrow to the byte trail - 0x80; for example,
// 0xC1 must narrow to 0x41.
TEST(FullWidth, GbkRowA3NarrowsToAsciiOfTheSecondByteLess0x80) {
    for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) {
        const auto utf8 = decode_gbk(0xA3, static_cast<unsigned char>(trail));
        ASSERT_TRUE(utf8) << std::hex << trail;
        EXPECT_EQ(narrow_full_width(*utf8), std::string(1, static_cast<char>(trail - 0x80)))
            << std::hex << trail << " " << *utf8;
    }
}

// Only these four characters of row A1 narrow; the rest of that row must stay as it is.
TEST(FullWidth, SpaceTildeAndStarsOfRowA1) {
    const struct {
        unsigned char trail;
        const char* ascii;
    } cases[] = {{0xA1, " "}, {0xAB, "~"}, {0xEE, "*"}, {0xEF, "*"}};
    for (const auto& c : cases) {
        const auto utf8 = decode_gbk(0xA1, c.trail);
        ASSERT_TRUE(utf8);
        EXPECT_EQ(narrow_full_width(*utf8), c.ascii) << std::hex << unsigned{c.trail};
    }
}

TEST(FullWidth, OtherCharactersStay) {
    // The rest of row A1, rows A2 and A4 of GBK, and text that isn't full width.
    for (unsigned lead : {0xA1u, 0xA2u, 0xA4u}) {
        for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) {
            if (lead == 0xA1 &&
                (trail == 0xA1 || trail == 0xAB || trail == 0xEE || trail == 0xEF)) {
                continue;
            }
            const auto utf8 =
                decode_gbk(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
            // Pairs iconv can't decode are skipped, since they give no text to test.
            if (utf8) {
                EXPECT_EQ(narrow_full_width(*utf8), *utf8) << std::hex << lead << trail;
            }
        }
    }
    // Empty text, plain ASCII, Chinese, malformed UTF-8 and a four-byte character all pass through
    // unchanged.
    for (const char* text : {"", "abc 12.5", "中文", "\xFF\xE3", "\xEF\xBC", "😀"}) {
        EXPECT_EQ(narrow_full_width(text), text);
    }
    EXPECT_EQ(narrow_full_width("中１x２"), "中1x2");
}

TEST(FullWidth, DigitsReadAsANumber) {
    std::string text;
    // Row A3 from 0xB0 to 0xB9 gives the full-width digits 0 to 9. After narrowing they read as
    // 0123456789, that is 123456789. A failed decode drops a digit, and the number then differs.
    for (unsigned trail = 0xB0; trail <= 0xB9; ++trail) {
        text += decode_gbk(0xA3, static_cast<unsigned char>(trail)).value_or("");
    }
    EXPECT_EQ(text_to_number(text), 123456789.0);
}

}  // namespace
}  // namespace sundrel
