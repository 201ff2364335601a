#include "engine/base/xxh128.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sundrel {
namespace {

std::vector<std::uint8_t> pattern(std::size_t length) {
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
    }
    return bytes;
}

// The digits `xxh128sum` prints for the same bytes (short inputs and one past libxxhash's
// long-input path), whole and fed in uneven parts, twice on one hasher.
TEST(Xxh128, MatchesXxh128sum) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* digest;
    };
    const Case cases[] = {
        {{}, "99aa06d3014798d86001c324468d497f"},
        {{'a', 'b', 'c'}, "06b05ab6733a618578af5f94892f3950"},
        {pattern(100000), "4e53faeda1b5812bb25cea78018497ff"},
    };
    Xxh128 hasher;
    for (const Case& c : cases) {
        EXPECT_EQ(xxh128_hex(c.bytes), c.digest);
        for (int round = 0; round < 2; ++round) {
            const std::span<const std::uint8_t> all(c.bytes);
            for (std::size_t at = 0, step = 1; at < all.size(); at += step, step = step * 3 + 1) {
                hasher.update(all.subspan(at, std::min(step, all.size() - at)));
            }
            EXPECT_EQ(hasher.finish_hex(), c.digest) << "round " << round;
        }
    }
}

}  // namespace
}  // namespace sundrel
