#include "engine/stream/keyword_scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/oracles/byte_ops.h"

namespace sundrel {
namespace {

ByteBuffer bytes(const std::string& text) {
    return ByteBuffer(text.begin(), text.end());
}

// Random images over two or three letters with short keywords of the same letters, so
// matches are frequent, overlap and straddle blocks; blocks are cut at random sizes from
// 1 to a few bytes past the keyword. The parts must be those of the whole image, and
// every match must be reported with the block that holds its last byte.
TEST(KeywordScanner, FindsWhatTheWholeImageSearchFinds) {
    std::mt19937 gen(7);
    for (int round = 0; round < 20000; ++round) {
        const int letters = 2 + round % 2;
        auto letter = [&] { return static_cast<std::uint8_t>('a' + gen() % letters); };
        ByteBuffer image(gen() % 120);
        std::generate(image.begin(), image.end(), letter);
        ByteBuffer keyword(round % 50 == 0 ? 0 : 1 + gen() % 8);
        std::generate(keyword.begin(), keyword.end(), letter);
        const std::size_t largest_block = keyword.size() + 1 + gen() % 6;

        KeywordScanner scanner(keyword);
        std::vector<std::int64_t> matches;
        std::size_t position = 0;
        while (position < image.size()) {
            const std::size_t length =
                std::min<std::size_t>(1 + gen() % largest_block, image.size() - position);
            const auto block = std::span(image).subspan(position, length);
            for (const std::int64_t match : scanner.feed(block)) {
                const auto last = match + static_cast<std::int64_t>(keyword.size()) - 1;
                ASSERT_GE(last, static_cast<std::int64_t>(position));
                ASSERT_LT(last, static_cast<std::int64_t>(position + length));
                matches.push_back(match);
            }
            position += length;
        }
        ASSERT_EQ(scanner.fed(), static_cast<std::int64_t>(image.size()));
        const auto parts = parts_from_matches(matches, static_cast<std::int64_t>(keyword.size()),
                                              static_cast<std::int64_t>(image.size()));
        ASSERT_EQ(parts, keyword_ranges(image, keyword))
            << std::string(image.begin(), image.end()) << " at "
            << std::string(keyword.begin(), keyword.end()) << ", blocks up to " << largest_block;
    }
}

TEST(KeywordScanner, EmptyBlocksAndAnEmptyKeywordChangeNothing) {
    KeywordScanner scanner(bytes("ab"));
    EXPECT_TRUE(scanner.feed(bytes("a")).empty());
    EXPECT_TRUE(scanner.feed(ByteBuffer{}).empty());
    EXPECT_EQ(scanner.feed(bytes("b")), std::vector<std::int64_t>{0});

    KeywordScanner no_keyword(ByteBuffer{});
    EXPECT_TRUE(no_keyword.feed(bytes("abc")).empty());
    const std::vector<ByteRange> whole{{0, 3}};
    EXPECT_EQ(parts_from_matches({}, 0, 3), whole);
    EXPECT_TRUE(parts_from_matches({}, 2, 0).empty());
}

// Offsets past 2^31 and 2^32, with keywords across both and at 2^32 itself. The zeros
// in between come from one reused buffer.
TEST(KeywordScanner, OffsetsBeyondThirtyTwoBits) {
    const ByteBuffer keyword = bytes("KEYWORD!");
    KeywordScanner scanner(keyword);
    const ByteBuffer zeros(std::size_t{1} << 20);
    std::vector<std::int64_t> matches;
    auto feed = [&](std::span<const std::uint8_t> block) {
        for (const std::int64_t match : scanner.feed(block)) {
            matches.push_back(match);
        }
    };
    auto feed_zeros_to = [&](std::int64_t offset) {
        while (scanner.fed() < offset) {
            const auto length =
                std::min(static_cast<std::int64_t>(zeros.size()), offset - scanner.fed());
            feed(std::span(zeros).first(static_cast<std::size_t>(length)));
        }
    };
    const std::int64_t two_31 = std::int64_t{1} << 31;
    const std::int64_t two_32 = std::int64_t{1} << 32;
    feed_zeros_to(two_31 - 3);
    feed(bytes("KEY"));  // ends just before 2^31
    feed(bytes("WORD!"));
    feed_zeros_to(two_32 - 5);
    feed(bytes("KEYW"));
    feed(bytes("ORD!"));  // from 2^32 - 5 to 2^32 + 3
    feed(bytes("KEYWORD!"));
    EXPECT_EQ(matches, (std::vector<std::int64_t>{two_31 - 3, two_32 - 5, two_32 + 3}));
    const auto parts = parts_from_matches(matches, 8, scanner.fed());
    const std::vector<ByteRange> expected{
        {0, two_31 - 3}, {two_31 + 5, two_32 - 5 - two_31 - 5}, {two_32 + 3, 0}};
    EXPECT_EQ(parts, expected);
}

}  // namespace
}  // namespace sundrel
