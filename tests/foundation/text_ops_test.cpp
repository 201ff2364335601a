/*
 * Checks the byte-level text helpers. Length, left and right count bytes, and ascii_lower folds
 * only ASCII capitals. Byte buffers convert to text up to their first zero byte. character_length
 * measures one well-formed UTF-8 sequence at a byte offset and treats anything ill-formed as a
 * single byte.
 */
#include "foundation/text_ops.h"

#include <gtest/gtest.h>

#include <string>

namespace sundrel {
namespace {

TEST(TextOps, LengthLeftAndRightCountBytes) {
    EXPECT_EQ(text_length(""), 0);
    EXPECT_EQ(text_length("中文"), 6);
    // A negative count behaves like zero, and a count beyond the length gives the whole text.
    const struct {
        std::int64_t count;
        const char* left;
        const char* right;
    } cases[] = {
        {-1, "", ""},
        {0, "", ""},
        {1, "a", "f"},
        {3, "abc", "def"},
        {6, "abcdef", "abcdef"},
        {100, "abcdef", "abcdef"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text_left("abcdef", c.count), c.left) << c.count;
        EXPECT_EQ(text_right("abcdef", c.count), c.right) << c.count;
    }
    EXPECT_EQ(text_left("", 3), "");
    // A character may be cut in half: counts are bytes.
    EXPECT_EQ(text_left("中文", 2), "\xE4\xB8");
    EXPECT_EQ(text_right("中文", 4), "\xAD\xE6\x96\x87");
}

// Bytes of multi-byte characters are left as they are, so accented capitals such as "Ä É" stay
// unchanged.
TEST(TextOps, AsciiLowerLeavesMultiByteCharactersAlone) {
    const struct {
        const char* text;
        const char* lower;
    } cases[] = {
        {".TXT", ".txt"},
        {"/Dir/ReadMe.TXT", "/dir/readme.txt"},
        {"ABC中文DEF", "abc中文def"},
        {"Ä É", "Ä É"},
        {"", ""},
        {"123-_[]@Z", "123-_[]@z"},
        // A byte that begins no character stands alone: the capital after it is lowered.
        {"\xC3"
         "A",
         "\xC3"
         "a"},
        {"\xFF", "\xFF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ascii_lower(c.text), c.lower) << c.text;
    }
}

TEST(TextOps, BytesAndTexts) {
    EXPECT_TRUE(text_to_bytes("").empty());
    EXPECT_EQ(text_to_bytes("中a"), (ByteBuffer{0xE4, 0xB8, 0xAD, 'a'}));
    EXPECT_EQ(bytes_to_text({}), "");
    // Conversion stops at the first zero byte, so a buffer that starts with zero gives "".
    EXPECT_EQ(bytes_to_text({'a', 'b', 0, 'c'}), "ab");
    EXPECT_EQ(bytes_to_text({0, 'c'}), "");
    EXPECT_EQ(bytes_to_text({0xE4, 0xB8, 0xAD}), "中");
}

// Overlong forms, surrogates, values above U+10FFFF, cut-short sequences, and lone continuation or
// invalid lead bytes all measure 1 here. The top valid code points still measure their full
// length.
TEST(TextOps, CharacterLengthKnowsWellFormedUtf8) {
    const struct {
        std::string text;
        std::size_t length;
    } cases[] = {
        {"a", 1},
        {"é", 2},
        {"中", 3},
        {"😀", 4},
        {"\xC0\x80", 1},          // overlong
        {"\xC1\xBF", 1},          // overlong
        {"\xE0\x80\x80", 1},      // overlong
        {"\xED\xA0\x80", 1},      // surrogate
        {"\xF0\x80\x80\x80", 1},  // overlong
        {"\xF4\x90\x80\x80", 1},  // beyond U+10FFFF
        {"\xF5\x80\x80\x80", 1},
        {"\xE4\xB8", 1},  // cut short
        {"\xE4\xB8"
         "a",
         1},
        {"\x80", 1},  // continuation byte alone
        {"\xFF", 1},
        {"\xEF\xBF\xBF", 3},      // U+FFFF
        {"\xF4\x8F\xBF\xBF", 4},  // U+10FFFF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(character_length(c.text, 0), c.length) << c.text;
    }
    // The second argument is a byte offset: at offset 1 the three-byte character is measured, and
    // at the end of the text the result is 0.
    EXPECT_EQ(character_length("a中", 1), 3u);
    EXPECT_EQ(character_length("a", 1), 0u);
}

}  // namespace
}  // namespace sundrel
