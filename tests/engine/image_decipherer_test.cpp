/*
 * Checks ImageDecipherer, which deciphers an image fed in arbitrary pieces once the enciphered
 * length n is known up front. The decipher helper splits an image into feeds, either as copies
 * through feed or in place through feed_in_place. It collects the plain bytes sent to the sink and
 * notes whether every feed was accepted and whether the decipherer finished. The plain bytes must
 * equal decrypt_image's result. The length field in the first 8-byte block sets the plain length,
 * so a frame whose length field does not fit n is refused on that block, and a refused image
 * yields no plain bytes.
 */
#include "engine/cipher/image_decipherer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/cipher/des_ecb.h"
#include "engine/cipher/image_cipher.h"
#include "tests/support/oracles/image_cipher_oracle.h"
#include "tests/support/random_buffer.h"

namespace sundrel {
namespace {

using testing::random_buffer;

struct Outcome {
    bool fed = true;  // every feed returned true
    bool finished = false;
    ByteBuffer plain;
};

// Feeds `image` in blocks of `block` bytes (the last one shorter), as copies or in place.
Outcome decipher(const ByteBuffer& image, std::int64_t n, std::size_t block, bool in_place) {
    // n is the enciphered length the decipherer expects; the helper below passes the image's own
    // size.
    ImageDecipherer decipherer(image_password, n);
    Outcome outcome;
    auto sink = [&](std::span<const std::uint8_t> plain) {
        outcome.plain.insert(outcome.plain.end(), plain.begin(), plain.end());
    };
    // feed_in_place works on a mutable span of this copy, so the caller's image stays unchanged
    // for later cases.
    ByteBuffer copy = image;
    // Feeding stops at the first refused feed, so later parts of a refused image are never
    // offered.
    for (std::size_t at = 0; at < copy.size() && outcome.fed; at += block) {
        const auto part = std::span(copy).subspan(at, std::min(block, copy.size() - at));
        outcome.fed = in_place ? decipherer.feed_in_place(part, sink) : decipherer.feed(part, sink);
    }
    // finished is read only after the last feed, when the whole announced length should have
    // arrived.
    outcome.finished = decipherer.finished();
    return outcome;
}

Outcome decipher(const ByteBuffer& image, std::size_t block, bool in_place) {
    return decipher(image, static_cast<std::int64_t>(image.size()), block, in_place);
}

// Every image length around the length field and the fill, every way of cutting the
// feeds, and a long image that goes through two threads: the plain image is what
// decrypt_image gives.
TEST(ImageDecipherer, GivesWhatDecryptImageGives) {
    std::vector<std::size_t> lengths;
    for (std::size_t m = 1; m <= 40; ++m) {
        lengths.push_back(m);
    }
    lengths.push_back((std::size_t{1} << 20) + 5);
    for (const std::size_t m : lengths) {
        const ByteBuffer data = random_buffer(m, static_cast<unsigned>(m));
        const ByteBuffer image = encrypt_image(data, image_password);
        ASSERT_EQ(decrypt_image(image, image_password), data);
        // Feeds of 1, 3, 7 and 13 bytes never line up with DES blocks, while 8 and 16 always do.
        // The last two sizes cover large feeds and the whole image in one call.
        const std::size_t blocks[] = {1, 3, 7, 8, 13, 16, 300 * 1024 + 3, image.size()};
        for (const std::size_t block : blocks) {
            if (m > 40 && block < 13) {
                continue;  // a byte at a time over a mebibyte proves nothing more
            }
            for (const bool in_place : {false, true}) {
                SCOPED_TRACE("m=" + std::to_string(m) + " block=" + std::to_string(block) +
                             (in_place ? " in place" : ""));
                const Outcome outcome = decipher(image, block, in_place);
                EXPECT_TRUE(outcome.fed);
                EXPECT_TRUE(outcome.finished);
                EXPECT_EQ(outcome.plain, data);
            }
        }
    }
}

TEST(ImageDecipherer, KnowsThePlainLengthFromTheFirstBlock) {
    const ByteBuffer image = encrypt_image(random_buffer(30, 1), image_password);
    ImageDecipherer decipherer(image_password, static_cast<std::int64_t>(image.size()));
    // The plain length stays -1 until a full 8-byte block has arrived. Seven bytes are not enough;
    // the eighth makes 30 known.
    EXPECT_EQ(decipherer.plain_length(), -1);
    const auto ignore = [](std::span<const std::uint8_t>) {};
    ASSERT_TRUE(decipherer.feed(std::span(image).first(7), ignore));
    EXPECT_EQ(decipherer.plain_length(), -1);
    ASSERT_TRUE(decipherer.feed(std::span(image).subspan(7, 1), ignore));
    EXPECT_EQ(decipherer.plain_length(), 30);
    // 30 plain bytes make a 40-byte image, and only 8 bytes have been fed.
    EXPECT_FALSE(decipherer.finished());
}

TEST(ImageDecipherer, EmptyImageIsValidAndEmpty) {
    // With n = 0 the decipherer has finished before any feed, so any further bytes are refused.
    ImageDecipherer decipherer(image_password, 0);
    EXPECT_TRUE(decipherer.finished());
    EXPECT_FALSE(decipherer.feed(ByteBuffer(8), [](std::span<const std::uint8_t>) {}));
}

// Cut, extended and relabelled images are refused, and nothing of them is passed on.
// A wrong length field shows in the first block, before the rest is fed.
TEST(ImageDecipherer, RefusesDamagedImages) {
    const ByteBuffer data = random_buffer(1000, 3);
    const ByteBuffer good = encrypt_image(data, image_password);
    ASSERT_EQ(good.size(), 1008u);

    const auto key = cipher_key_of(image_password);
    // The whole image is deciphered, its 4-byte length field is rewritten little-endian, and it is
    // enciphered again. The image stays 1008 bytes and only the length field changes.
    auto relabelled = [&](std::int32_t announced) {
        ByteBuffer frame = good;
        DesEcb(key).decrypt(frame, frame);
        const auto m = static_cast<std::uint32_t>(announced);
        for (std::size_t i = 0; i < 4; ++i) {
            frame[i] = static_cast<std::uint8_t>(m >> (8 * i));
        }
        DesEcb(key).encrypt(frame, frame);
        return frame;
    };
    ByteBuffer extra_block = good;
    extra_block.insert(extra_block.end(), good.end() - 8, good.end());
    struct Case {
        const char* what;
        ByteBuffer image;
    };
    // A 1008-byte frame fits plain lengths 997 to 1004, since 4 + m rounds up to 1008 only for
    // those. So 1005, 996, 0 and -1 must be refused.
    const Case cases[] = {
        {"cut by a block", ByteBuffer(good.begin(), good.end() - 8)},
        {"cut by a byte", ByteBuffer(good.begin(), good.end() - 1)},
        {"a block more", extra_block},
        {"headless", ByteBuffer(good.begin() + 8, good.end())},
        {"length 0", relabelled(0)},
        {"length -1", relabelled(-1)},
        {"length too long", relabelled(1005)},
        {"length too short", relabelled(996)},
    };
    for (const Case& c : cases) {
        for (const std::size_t block : {std::size_t{1}, std::size_t{8}, std::size_t{13}}) {
            SCOPED_TRACE(std::string(c.what) + " block=" + std::to_string(block));
            const Outcome outcome = decipher(c.image, block, false);
            EXPECT_FALSE(outcome.fed);
            EXPECT_FALSE(outcome.finished);
            EXPECT_TRUE(outcome.plain.empty());
        }
        // Feeding just the first block is enough to refuse each case, because n is the damaged
        // image's own size and its first block's length field does not fit it.
        ImageDecipherer first_only(image_password, static_cast<std::int64_t>(c.image.size()));
        EXPECT_FALSE(first_only.feed(std::span(c.image).first(8), [](auto) {})) << c.what;
    }
    // The sound lengths at the edges still pass.
    EXPECT_TRUE(decipher(relabelled(1004), 8, false).finished);
    EXPECT_TRUE(decipher(relabelled(997), 8, false).finished);
}

// More bytes than announced, or fewer, never count as a whole image.
TEST(ImageDecipherer, MustBeFedExactlyTheAnnouncedLength) {
    const ByteBuffer data = random_buffer(100, 4);
    ByteBuffer image = encrypt_image(data, image_password);
    const auto n = static_cast<std::int64_t>(image.size());

    // 100 plain bytes give 104 enciphered bytes. Feeding only 96 of them is accepted feed by feed
    // but never finishes.
    const Outcome short_feed = decipher(ByteBuffer(image.begin(), image.end() - 8), n, 8, false);
    EXPECT_TRUE(short_feed.fed);
    EXPECT_FALSE(short_feed.finished);

    // The extra byte arrives as its own final 1-byte feed, past n, and that feed is refused.
    image.push_back(0);
    const Outcome long_feed = decipher(image, n, 8, false);
    EXPECT_FALSE(long_feed.fed);
    EXPECT_FALSE(long_feed.finished);
}

}  // namespace
}  // namespace sundrel
