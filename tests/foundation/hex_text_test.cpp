/*
 * Tests bytes_of_hex and is_hex_text, which read two hex digits per byte. They read lower case
 * only by default, or either case with HexReading::any_case. Tests also check that hex_text's
 * output reads back in both letter cases.
 */
#include "foundation/hex_text.h"

#include <gtest/gtest.h>

#include <optional>

namespace sundrel {
namespace {

// What each reading takes: the lower case this program writes, or either case.
TEST(HexText, ReadsTwoDigitsAByteInTheCaseAsked) {
    struct Case {
        const char* digits;
        std::optional<ByteBuffer> lower_case;
        std::optional<ByteBuffer> any_case;
    };
    // All sixteen digits in order, used for both the lower-case and upper-case spellings.
    const ByteBuffer all_digits = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
    const Case cases[] = {
        {"", ByteBuffer{}, ByteBuffer{}},
        {"00", ByteBuffer{0x00}, ByteBuffer{0x00}},
        {"ff", ByteBuffer{0xff}, ByteBuffer{0xff}},
        {"0123456789abcdef", all_digits, all_digits},
        {"0123456789ABCDEF", std::nullopt, all_digits},
        {"aB", std::nullopt, ByteBuffer{0xab}},
        {"f00d", ByteBuffer{0xf0, 0x0d}, ByteBuffer{0xf0, 0x0d}},
        // An odd count, or anything that isn't a digit, reads as nothing.
        {"0", std::nullopt, std::nullopt},
        {"abc", std::nullopt, std::nullopt},
        {"0g", std::nullopt, std::nullopt},
        {"G0", std::nullopt, std::nullopt},
        {"0x12", std::nullopt, std::nullopt},
        {" 12", std::nullopt, std::nullopt},
        {"12 ", std::nullopt, std::nullopt},
        {"-1", std::nullopt, std::nullopt},
        {"/0", std::nullopt, std::nullopt},  // the characters either side of the ranges
        {":0", std::nullopt, std::nullopt},
        {"`0", std::nullopt, std::nullopt},
        {"@0", std::nullopt, std::nullopt},
        {"\xef\xbc\x91\x31", std::nullopt, std::nullopt},  // a full-width one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digits);
        // Reading with no second argument behaves as HexReading::lower_case.
        EXPECT_EQ(bytes_of_hex(c.digits), c.lower_case);
        EXPECT_EQ(bytes_of_hex(c.digits, HexReading::lower_case), c.lower_case);
        EXPECT_EQ(bytes_of_hex(c.digits, HexReading::any_case), c.any_case);
        // is_hex_text agrees with whether bytes_of_hex gives a value under the same reading.
        EXPECT_EQ(is_hex_text(c.digits), c.lower_case.has_value());
        EXPECT_EQ(is_hex_text(c.digits, HexReading::any_case), c.any_case.has_value());
    }
}

TEST(HexText, ReadsBackWhatItWritesInEitherCase) {
    ByteBuffer every_byte;
    for (int byte = 0; byte < 256; ++byte) {
        every_byte.push_back(static_cast<std::uint8_t>(byte));
    }
    // With no second argument hex_text writes lower case, which the default reading accepts.
    EXPECT_EQ(bytes_of_hex(hex_text(every_byte)), every_byte);
    EXPECT_EQ(bytes_of_hex(hex_text(every_byte, HexLetters::upper), HexReading::any_case),
              every_byte);
    // Upper-case output is refused by the default reading, so a caller reading such text must ask
    // for any_case.
    EXPECT_FALSE(bytes_of_hex(hex_text(every_byte, HexLetters::upper)));
}

}  // namespace
}  // namespace sundrel
