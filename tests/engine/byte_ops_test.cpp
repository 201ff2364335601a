/*
 * Tests the byte helpers from the test oracles. split_at_keyword and keyword_ranges cut data at
 * each non-overlapping match of a keyword. bytes_mid, bytes_right and join_bytes take or join
 * pieces, and clip out-of-range arguments to the data.
 */
#include "tests/support/oracles/byte_ops.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sundrel {
namespace {

// Converts text to bytes and back one byte per char, so cases can be written as strings.
ByteBuffer bytes(const std::string& text) {
    return ByteBuffer(text.begin(), text.end());
}
std::string text(const ByteBuffer& buffer) {
    return std::string(buffer.begin(), buffer.end());
}

TEST(KeywordSplit, PartsOfTheExamples) {
    struct Case {
        std::string data;
        std::string keyword;
        std::vector<std::string> parts;
    };
    // The cases show the rules: a keyword at the end leaves no empty last part, one at the start
    // leaves an empty first part, an empty keyword leaves the data whole, and empty data gives no
    // parts at all.
    const Case cases[] = {
        {"aXbXXd", "X", {"a", "b", "", "d"}},
        {"XabX", "X", {"", "ab"}},
        {"abX", "X", {"ab"}},
        {"abc", "X", {"abc"}},
        {"XXY", "XY", {"X"}},
        {"", "X", {}},
        {"abc", "", {"abc"}},
        {"", "", {}},
        // A failed candidate resumes one byte later, so "aab" still finds "ab".
        {"aabxaab", "ab", {"a", "xa"}},
        // Matches never overlap: "XXX" at "XX" is one match and the rest.
        {"XXX", "XX", {"", "X"}},
        {"X", "X", {""}},
        {"ab", "abc", {"ab"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> parts;
        for (const ByteBuffer& part : split_at_keyword(bytes(c.data), bytes(c.keyword))) {
            parts.push_back(text(part));
        }
        EXPECT_EQ(parts, c.parts) << c.data << " at " << c.keyword;
    }
}

TEST(KeywordSplit, RangesPointIntoTheData) {
    const auto ranges = keyword_ranges(bytes("aXbXXd"), bytes("X"));
    // Each range is {start, length} in the data; the empty part between the two X's is at 4 with
    // length 0.
    const std::vector<ByteRange> expected{{0, 1}, {2, 1}, {4, 0}, {5, 1}};
    EXPECT_EQ(ranges, expected);
}

TEST(ByteOperations, MidRightAndJoinClipToTheData) {
    const ByteBuffer data = bytes("abcdef");
    struct Mid {
        std::int64_t start;
        std::int64_t count;
        std::string expected;
    };
    // start is 1-based, so {1, 3} gives the first three bytes. A start below 1 is moved to 1
    // without shortening the count, so {-5, 2} still gives ab; a start past the end or a negative
    // count gives nothing.
    const Mid mids[] = {
        {1, 3, "abc"}, {4, 10, "def"}, {0, 2, "ab"}, {-5, 2, "ab"},
        {7, 2, ""},    {3, -1, ""},    {6, 1, "f"},  {100, 1, ""},
    };
    for (const Mid& m : mids) {
        EXPECT_EQ(text(bytes_mid(data, m.start, m.count)), m.expected) << m.start << "," << m.count;
    }
    EXPECT_EQ(text(bytes_right(data, 2)), "ef");
    // bytes_right clips a count larger than the data to all of it, and a negative count to
    // nothing.
    EXPECT_EQ(text(bytes_right(data, 99)), "abcdef");
    EXPECT_EQ(text(bytes_right(data, -1)), "");
    EXPECT_EQ(text(join_bytes(bytes("ab"), bytes("cd"))), "abcd");
    EXPECT_TRUE(join_bytes(ByteBuffer(), ByteBuffer()).empty());
}

}  // namespace
}  // namespace sundrel
