#include "engine/base/evp_digest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sundrel {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The published HMAC-SHA-256 test vectors: a short key, a text key, and a key longer
// than SHA-256's block, which HMAC hashes first.
TEST(HmacSha256, MatchesPublishedVectors) {
    struct Case {
        std::string key;
        std::string data;
        std::string_view mac;
    };
    const std::vector<Case> cases = {
        {std::string(20, '\x0b'), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    };
    for (const Case& c : cases) {
        HmacSha256 mac(bytes_of(c.key));
        // Fed in two parts, then again whole: a finish starts afresh under the same key.
        const std::size_t half = c.data.size() / 2;
        mac.update(bytes_of(std::string_view(c.data).substr(0, half)));
        mac.update(bytes_of(std::string_view(c.data).substr(half)));
        EXPECT_EQ(mac.finish_hex(), c.mac) << c.data;
        mac.update(bytes_of(c.data));
        EXPECT_EQ(mac.finish_hex(), c.mac) << c.data << ", again";
    }
}

}  // namespace
}  // namespace sundrel
