/*
 * Pins down the number conversions: integer and real formatting, reading the leading number from
 * text, truncating a double to 32 bits, and rounding to decimal places. Each test runs a table of
 * cases through one function and streams the input on failure, so a broken row names itself. The
 * last test ties rounding to formatting, checking that a rounded value prints as the short decimal
 * a reader expects.
 */
#include "foundation/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace sundrel {
namespace {

TEST(NumberText, PlainDecimal) {
    EXPECT_EQ(number_text(0), "0");
    EXPECT_EQ(number_text(-12), "-12");
    EXPECT_EQ(number_text(3), "3");
    // Five billion needs more than 32 bits, so this row checks that no digits are lost above that
    // width.
    EXPECT_EQ(number_text(5'000'000'000), "5000000000");
    // The int64 minimum has no positive counterpart, so this row checks that sign and digits come
    // out whole even though negating it would overflow.
    EXPECT_EQ(number_text(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}

struct RealCase {
    double value;
    const char* text;
};

// The rows fix the format: at most thirteen significant digits (123.456789012345 gives
// 123.4567890123), and a signed three-digit exponent (1e13 gives "1e+013"). Plain notation holds
// down to 0.0001, and 0.00001 switches to "1e-005". 9999999999999 has thirteen digits and stays
// plain, while 99999999999999 rounds up to fourteen and becomes "1e+014". Negative zero keeps its
// sign.
TEST(RealText, ThirteenSignificantDigitsWithWideExponent) {
    const RealCase cases[] = {
        {0.977, "0.977"},
        {1024, "1024"},
        {1.5, "1.5"},
        {123.456789012345, "123.4567890123"},
        {1e13, "1e+013"},
        {0.00001, "1e-005"},
        {-2.25, "-2.25"},
        {0.0, "0"},
        {-0.0, "-0"},
        {2097151.999, "2097151.999"},
        {0.063, "0.063"},
        {9999999999999.0, "9999999999999"},
        {99999999999999.0, "1e+014"},
        {0.0001, "0.0001"},
        {0.00012345, "0.00012345"},
        {1.0 / 3.0, "0.3333333333333"},
        {-1e-7, "-1e-007"},
        {1e100, "1e+100"},
        {1.5e-300, "1.5e-300"},
        {123456789012345.0, "1.234567890123e+014"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(real_text(c.value), c.text) << c.value;
    }
}

struct NumberCase {
    const char* text;
    double value;
};

// Leading white space is skipped, including the ideographic space. Then come one optional sign,
// digits with at most one point, and an exponent introduced by e, E, d or D. Full-width digits,
// signs, point and letters count like ASCII ones. Reading stops at the first byte that can't
// continue the number. An exponent marker without digits is dropped, so "1e" and "1e-x" give 1.
// Text with no number, such as "", "-", ".", "e5" or "++1", gives 0, and "0x1A" reads only its
// leading 0.
TEST(TextToNumber, ReadsTheLeadingNumber) {
    const NumberCase cases[] = {
        {"12abc", 12},
        {" -3.5", -3.5},
        {"2e3", 2000},
        {"1d2", 100},
        {".5e1", 5},
        {"1e", 1},
        {"+7", 7},
        {"0x1A", 0},
        {"1,000", 1},
        {"１２．５", 12.5},
        {"-", 0},
        {"", 0},
        {" \t\n\v\f\r42", 42},
        {"5.", 5},
        {"1.2.3", 1.2},
        {".", 0},
        {"e5", 0},
        {"1e+", 1},
        {"1e-x", 1},
        {"1e-2", 0.01},
        {"1D-1", 0.1},
        {"1E2x", 100},
        {"++1", 0},
        {"- 1", 0},
        {"1 000", 1},
        {"007", 7},
        {"abc", 0},
        {"　１２", 12},          // ideographic space is white space
        {"－１．５Ｅ２", -150},  // full-width sign and exponent
        {"＋３ｄ１", 30},
        {"1\xC3", 1},  // a broken character ends the number
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text_to_number(c.text), c.value) << c.text;
    }
}

// Overflow clamps to the largest finite double with its sign rather than giving infinity, even for
// an exponent too long for any integer type. Underflow gives zero with the sign kept. Mantissa and
// exponent combine before the range is judged, so "0.0001e309" lands at 1e305 rather than
// clamping, and a zero mantissa stays 0 whatever its exponent.
TEST(TextToNumber, BeyondTheRangeOfADouble) {
    EXPECT_EQ(text_to_number("1e400"), std::numeric_limits<double>::max());
    EXPECT_EQ(text_to_number("-1e400"), -std::numeric_limits<double>::max());
    // Thirteen significant digits of the largest double give 1.797693134862e+308.
    EXPECT_EQ(real_text(text_to_number("1e400")), "1.797693134862e+308");
    EXPECT_EQ(text_to_number("0.0001e309"), 1e305);
    EXPECT_EQ(text_to_number("1e-400"), 0.0);
    EXPECT_TRUE(std::signbit(text_to_number("-1e-400")));
    EXPECT_EQ(text_to_number("1e99999999999999999999"), std::numeric_limits<double>::max());
    EXPECT_EQ(text_to_number("0e99999"), 0.0);
    // A value the double holds only with reduced precision is still read.
    EXPECT_EQ(text_to_number("4e-320"), 4e-320);
}

// Only the low 32 bits of the truncated value are kept. 4294967297 is 2^32 + 1, so it gives 1, and
// 3221225472 has its top bit set as an int32, giving -1073741824. NaN, both infinities, and
// magnitudes at or beyond 2^63 all give 0. The largest double below 2^63 is 2^63 - 1024, whose low
// 32 bits read as -1024.
TEST(RealToInt, TruncatesAndKeepsTheLow32Bits) {
    struct Case {
        double value;
        std::int32_t result;
    };
    // 2^63 is exact in a double, so the rows can sit right at the limit and just below it with
    // nextafter.
    const double two_to_63 = 9223372036854775808.0;
    const Case cases[] = {
        {3.99, 3},
        {-0.5, 0},
        {3.9, 3},
        {-3.9, -3},
        {4294967297.0, 1},
        {2147483648.0 + 1073741824.0, -1073741824},
        {2147483648.0, std::numeric_limits<std::int32_t>::min()},
        {-2147483649.0, 2147483647},
        {std::nan(""), 0},
        {std::numeric_limits<double>::infinity(), 0},
        {-std::numeric_limits<double>::infinity(), 0},
        {two_to_63, 0},
        {-two_to_63, 0},
        {1e300, 0},
        {std::nextafter(two_to_63, 0.0), -1024},  // 0x7FFFFFFFFFFFFC00
    };
    for (const auto& c : cases) {
        EXPECT_EQ(real_to_int(c.value), c.result) << c.value;
    }
}

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. 2.675 is stored a little below
// itself, yet it still gives 2.68, while 2.4999 gives 2. Negative places round left of the point,
// so 1250 at -2 gives 1300 and 1249 gives 1200. 1e20 comes back unchanged.
TEST(RoundToPlaces, HalvesAndAHairBelowGoAwayFromZero) {
    struct Case {
        double value;
        int places;
        double result;
    };
    const Case cases[] = {
        {0.0625, 3, 0.063},      {0.1875, 3, 0.188}, {0.9765625, 3, 0.977}, {-0.0625, 3, -0.063},
        {2.675, 2, 2.68},        {2.5, 0, 3},        {1250, -2, 1300},      {0.0624, 3, 0.062},
        {1249, -2, 1200},        {2.4999, 0, 2},     {-2.5, 0, -3},         {123.456, 1, 123.5},
        {64.0 / 1024, 3, 0.063}, {1e20, 2, 1e20},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(round_to_places(c.value, c.places), c.result) << c.value << " " << c.places;
    }
}

TEST(RoundToPlaces, ZeroStaysAsItIs) {
    EXPECT_EQ(round_to_places(0.0, 3), 0.0);
    // Negative zero must come back with its sign bit still set.
    EXPECT_TRUE(std::signbit(round_to_places(-0.0, 3)));
}

// 64/1024 is 0.0625 and 1000/1024 is 0.9765625. After rounding, each must print as its short
// decimal, with no binary tail such as 0.06300000000000001.
TEST(RoundToPlaces, ShownAsTheRoundedDecimal) {
    EXPECT_EQ(real_text(round_to_places(64.0 / 1024, 3)), "0.063");
    EXPECT_EQ(real_text(round_to_places(1000.0 / 1024, 3)), "0.977");
}

}  // namespace
}  // namespace sundrel
