/*
 * Checks the image cipher against DES-ECB from nettle, used as an independent reference. frame_of
 * builds the expected frame by hand: a 4-byte little-endian signed length, then the data, then
 * zero fill up to a multiple of 8. nettle_ecb enciphers that frame, and the result must equal
 * encrypt_image. The tests also cover the folding of the password into a key, rounding of the
 * length, round trips by copy and in place, and refusal of damaged frames and bad length fields.
 * ImageEncipherer is covered too: it maps each range of the frame back to the window of plain
 * bytes it needs, so the whole image need not be held at once.
 */
#include "engine/cipher/image_cipher.h"
#include "foundation/hex_text.h"
#include "tests/support/oracles/image_cipher_oracle.h"
#include "tests/support/random_buffer.h"

#include <gtest/gtest.h>
#include <nettle/des.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace sundrel {
namespace {

using testing::random_buffer;

// The tables hold only well-formed hex, so value() is taken without a check.
ByteBuffer from_hex(std::string_view hex) {
    return bytes_of_hex(hex, HexReading::any_case).value();
}

// The reference cipher for every comparison. nettle enciphers whole 8-byte blocks, so input must
// be a multiple of 8, as frame_of always gives. des_set_key's result is not looked at, so the key
// schedule is used whatever it reports.
ByteBuffer nettle_ecb(const ByteBuffer& key, const ByteBuffer& input, bool decipher = false) {
    des_ctx ctx{};
    des_set_key(&ctx, key.data());
    ByteBuffer output(input.size());
    if (decipher) {
        des_decrypt(&ctx, input.size(), output.data(), input.data());
    } else {
        des_encrypt(&ctx, input.size(), output.data(), input.data());
    }
    return output;
}

// The frame built the long way: 4-byte little-endian length, the data, zeros.
ByteBuffer frame_of(const ByteBuffer& data, std::int32_t announced) {
    ByteBuffer frame(4);
    // Casting to unsigned keeps the two's-complement bits of negative lengths, so -1 is written as
    // ff ff ff ff and 1000 as e8 03 00 00.
    const auto m = static_cast<std::uint32_t>(announced);
    frame[0] = static_cast<std::uint8_t>(m);
    frame[1] = static_cast<std::uint8_t>(m >> 8);
    frame[2] = static_cast<std::uint8_t>(m >> 16);
    frame[3] = static_cast<std::uint8_t>(m >> 24);
    frame.insert(frame.end(), data.begin(), data.end());
    // Example: 3 data bytes give 4 + 3 = 7 bytes, so one zero makes 8; 4 data bytes give exactly 8
    // and add nothing.
    while (frame.size() % 8 != 0) {
        frame.push_back(0);
    }
    return frame;
}

// The normal frame, whose length field is the true data size.
ByteBuffer frame_of(const ByteBuffer& data) {
    return frame_of(data, static_cast<std::int32_t>(data.size()));
}

// Published DES answers, to make sure the library we rely on is the standard cipher,
// weak keys and ignored parity bits included.
TEST(DesKnownAnswer, NettleGivesTheStandardCipher) {
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const Case cases[] = {
        {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
        {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
        {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
        {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
        {"0000000000000000", "8000000000000000", "95F8A5E5DD31D900"},
        {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
        {"8000000000000000", "0000000000000000", "95A8D72813DAA94D"},
    };
    // Each case is run both ways, so deciphering must also undo enciphering.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.plain);
        EXPECT_EQ(nettle_ecb(from_hex(c.key), from_hex(c.plain)), from_hex(c.cipher));
        EXPECT_EQ(nettle_ecb(from_hex(c.key), from_hex(c.cipher), true), from_hex(c.plain));
    }
}

// The key is the password XOR-folded in groups of 8 bytes, with the bits of each byte reversed.
// For "770", the bytes 37 37 30 reverse to EC EC 0C. Two equal 8-byte halves cancel to zero, and
// an empty password leaves the key all zero.
TEST(CipherKey, FoldsThePasswordAndReversesEachBytesBits) {
    struct Case {
        std::string password;
        const char* key;
    };
    const Case cases[] = {
        {"770", "ECEC0C0000000000"},
        {"", "0000000000000000"},
        // 30^38 31^39 32^61 33^62 34^63 35 36 37 = 08 08 53 51 57 35 36 37, reversed.
        {"0123456789abc", "1010CA8AEAAC6CEC"},
        {"\x01\x80\xff", "8001FF0000000000"},
        {"abcdefghabcdefgh", "0000000000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        const auto key = cipher_key_of(c.password);
        EXPECT_EQ(ByteBuffer(key.begin(), key.end()), from_hex(c.key));
    }
}

// The image cipher is plain DES-ECB of the frame under the folded, bit-reversed key.
TEST(ImageCipher, EqualsStandardDesOfTheFrame) {
    struct Case {
        std::string password;
        const char* des_key;
    };
    const Case cases[] = {
        {"770", "ECEC0C0000000000"},
        {"0123456789abc", "1010CA8AEAAC6CEC"},
        {"", "0000000000000000"},  // a weak key must encipher all the same
    };
    for (const auto& c : cases) {
        // The sizes cross the block edges of the frame: 4 bytes fill the first block exactly (4 +
        // 4 = 8), while 5 spill into a second block.
        for (std::size_t m : {1u, 4u, 5u, 13u, 100u}) {
            SCOPED_TRACE(c.password + " m=" + std::to_string(m));
            const ByteBuffer data = random_buffer(m, static_cast<unsigned>(m));
            EXPECT_EQ(encrypt_image(data, c.password),
                      nettle_ecb(from_hex(c.des_key), frame_of(data)));
        }
    }
}

// An empty image has no frame at all, not even an 8-byte frame holding length 0. The in-place view
// still counts as valid.
TEST(ImageCipher, EmptyImageHasEmptyForm) {
    EXPECT_TRUE(encrypt_image({}, image_password).empty());
    EXPECT_TRUE(decrypt_image({}, image_password).empty());
    const DecipheredView view = decrypt_image_in_place({}, image_password);
    EXPECT_TRUE(view.valid);
    EXPECT_TRUE(view.plain.empty());
}

TEST(ImageCipher, LengthIsFramedAndRoundedUpToBlocks) {
    // Each pair is a plain length and its enciphered length: 4 + m rounded up to 8, or 0 when m is
    // not positive or does not fit a signed 32-bit field. Example: the largest int32 plus 4 is
    // 2147483651, which rounds up to 2147483656.
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {0, 0},
        {-1, 0},
        {1, 8},
        {4, 8},
        {5, 16},
        {12, 16},
        {13, 24},
        {20, 24},
        {21, 32},
        {1000, 1008},
        {std::numeric_limits<std::int32_t>::max(), 2147483656},
        {std::int64_t{1} << 31, 0},
    };
    for (const auto& [m, n] : cases) {
        SCOPED_TRACE(m);
        EXPECT_EQ(enciphered_length(m), n);
        // Only small sizes are actually enciphered, so the check of the buffer size stays cheap.
        if (m > 0 && m <= 1000) {
            EXPECT_EQ(static_cast<std::int64_t>(
                          encrypt_image(ByteBuffer(static_cast<std::size_t>(m), 7), "770").size()),
                      n);
        }
    }
}

TEST(ImageCipher, RoundTripsEverySize) {
    // Sizes 1 to 40 hit every amount of fill from 0 to 7 several times. The odd large sizes add
    // many-block frames whose fill is not zero.
    std::vector<std::size_t> sizes;
    for (std::size_t m = 1; m <= 40; ++m) {
        sizes.push_back(m);
    }
    sizes.insert(sizes.end(), {1000, 4093, 65539});
    for (const std::string password : {"770", "", "0123456789abc"}) {
        for (std::size_t m : sizes) {
            SCOPED_TRACE(password + " m=" + std::to_string(m));
            const ByteBuffer data = random_buffer(m, static_cast<unsigned>(m + 1));
            ByteBuffer enciphered = encrypt_image(data, password);
            EXPECT_EQ(decrypt_image(enciphered, password), data);

            // The view is copied into a ByteBuffer before comparing, so the check depends only on
            // the bytes it shows.
            const DecipheredView view = decrypt_image_in_place(enciphered, password);
            ASSERT_TRUE(view.valid);
            EXPECT_EQ(ByteBuffer(view.plain.begin(), view.plain.end()), data);
        }
    }
}

TEST(ImageCipher, DamagedImagesDontDecipher) {
    const ByteBuffer data = random_buffer(1000, 3);
    const ByteBuffer good = encrypt_image(data, image_password);
    // 1000 plain bytes give 4 + 1000 = 1004 bytes, rounded up to 1008.
    ASSERT_EQ(good.size(), 1008u);

    // Five damaged forms are built: one block cut, one byte cut, one byte added, the last block
    // repeated, and the first block dropped, which loses the length field.
    ByteBuffer cut(good.begin(), good.end() - 8);
    ByteBuffer shorter(good.begin(), good.end() - 1);
    ByteBuffer longer = good;
    longer.push_back(0);
    ByteBuffer extra_block = good;
    extra_block.insert(extra_block.end(), good.end() - 8, good.end());
    ByteBuffer headless(good.begin() + 8, good.end());

    for (const ByteBuffer* damaged : {&cut, &shorter, &longer, &extra_block, &headless}) {
        SCOPED_TRACE(damaged->size());
        EXPECT_TRUE(decrypt_image(*damaged, image_password).empty());
        // The in-place call is run on a copy, so the original can be used to show that the buffer
        // was not touched.
        ByteBuffer in_place = *damaged;
        EXPECT_FALSE(decrypt_image_in_place(in_place, image_password).valid);
        EXPECT_EQ(in_place, *damaged) << "a failed decipher must leave the buffer alone";
    }
}

// Frames of 16 bytes hold 5 to 12 plain bytes; any other length field is refused.
TEST(ImageCipher, AcceptsOnlyLengthFieldsThatFitTheFrame) {
    const auto folded = cipher_key_of(image_password);
    const ByteBuffer key(folded.begin(), folded.end());
    // A 12-byte body always makes a 16-byte frame (4 + 12), whatever length is written. Announced
    // 5 gives 9 bytes, rounded to 16, so it fits; 4 would need only 8 bytes and 13 would need 24.
    const ByteBuffer body(12, 0x5a);
    const std::pair<std::int32_t, bool> cases[] = {
        {5, true},  {12, true},  {4, false},   {13, false},
        {0, false}, {-1, false}, {-16, false}, {std::numeric_limits<std::int32_t>::min(), false},
    };
    for (const auto& [announced, accepted] : cases) {
        SCOPED_TRACE(announced);
        ByteBuffer frame = frame_of(body, announced);
        ASSERT_EQ(frame.size(), 16u);
        const ByteBuffer plain = decrypt_image(nettle_ecb(key, frame), image_password);
        if (accepted) {
            // An accepted length yields exactly that many body bytes; the rest of the frame is
            // treated as fill.
            EXPECT_EQ(plain, ByteBuffer(static_cast<std::size_t>(announced), 0x5a));
        } else {
            EXPECT_TRUE(plain.empty());
        }
    }
}

TEST(ImageCipher, FillBytesAfterTheDataAreNotLookedAt) {
    const ByteBuffer data = {'a', 'b', 'c'};
    ByteBuffer frame = frame_of(data);
    // The frame for "abc" is 7 bytes of length and data plus one fill byte at index 7. Setting
    // that byte to 0xff shows that fill is not checked.
    std::fill(frame.begin() + 7, frame.end(), std::uint8_t{0xff});
    const auto key = cipher_key_of(image_password);
    const ByteBuffer enciphered = nettle_ecb(ByteBuffer(key.begin(), key.end()), frame);
    EXPECT_EQ(decrypt_image(enciphered, image_password), data);
}

TEST(ImageCipher, EqualBlocksGiveEqualEncipheredBlocks) {
    const ByteBuffer pattern = {1, 2, 3, 4, 5, 6, 7, 8};
    ByteBuffer data;
    // 80 bytes repeat an 8-byte pattern. The frame is 4 + 80 = 84 bytes, rounded to 88, so 11
    // blocks.
    for (int i = 0; i < 10; ++i) {
        data.insert(data.end(), pattern.begin(), pattern.end());
    }
    const ByteBuffer enciphered = encrypt_image(data, image_password);
    ASSERT_EQ(enciphered.size(), 88u);
    // Frame blocks 1 to 9 all hold the pattern shifted by the 4-byte length field.
    for (std::size_t block = 2; block <= 9; ++block) {
        EXPECT_TRUE(std::equal(enciphered.begin() + 8, enciphered.begin() + 16,
                               enciphered.begin() + static_cast<std::ptrdiff_t>(8 * block)))
            << block;
    }
    // The last block holds the final four pattern bytes and then zero fill, so it differs from the
    // repeated block.
    EXPECT_FALSE(
        std::equal(enciphered.begin() + 8, enciphered.begin() + 16, enciphered.begin() + 80));
    // The same data and password give the same bytes each time.
    EXPECT_EQ(encrypt_image(data, image_password), enciphered);
}

TEST(ImageCipher, WrongPasswordGivesEmpty) {
    const ByteBuffer data = random_buffer(1000, 9);
    const ByteBuffer enciphered = encrypt_image(data, image_password);
    // accepted counts the passwords whose decipher yields anything. Passwords that fold to the
    // same key as image_password are skipped, since they are expected to open the image.
    int accepted = 0;
    for (int i = 0; i < 300; ++i) {
        const std::string password = "pw" + std::to_string(i);
        if (cipher_key_of(password) == cipher_key_of(image_password)) {
            continue;
        }
        accepted += decrypt_image(enciphered, password).empty() ? 0 : 1;
    }
    EXPECT_EQ(accepted, 0);
    // Only the key matters: a password that folds to the same key opens the image.
    EXPECT_EQ(decrypt_image(enciphered, std::string("770") + "\0\0\0\0\0\0\0\0"), data);
}

// 2^31 bytes can't be framed with a signed 32-bit length; mapped, not allocated.
TEST(ImageCipher, RefusesImagesTooLongForTheLengthField) {
    // 2^31 is one more than the largest signed 32-bit length.
    const std::size_t size = std::size_t{1} << 31;
    // The anonymous, private, read-only mapping with MAP_NORESERVE gives 2 GiB of address space
    // without reserving backing memory.
    void* mapped =
        mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    const std::span<const std::uint8_t> huge(static_cast<const std::uint8_t*>(mapped), size);
    EXPECT_TRUE(encrypt_image(huge, image_password).empty());
    // A length that cannot be framed gives an enciphered length of 0.
    EXPECT_EQ(ImageEncipherer(image_password, static_cast<std::int64_t>(size)).enciphered_length(),
              0);
    munmap(mapped, size);
}

TEST(ImageEncipherer, StreamedChunksEqualTheWholeImage) {
    // Each size is enciphered in chunks of 8, 16, 1000 and 1016 bytes, and also whole. The last
    // chunk is cut short at the end of the frame.
    for (std::size_t m : {1u, 4u, 5u, 12u, 13u, 1000u, 4093u}) {
        const ByteBuffer data = random_buffer(m, static_cast<unsigned>(m));
        const ByteBuffer whole = encrypt_image(data, image_password);
        const ImageEncipherer encipherer(image_password, static_cast<std::int64_t>(m));
        ASSERT_EQ(encipherer.enciphered_length(), static_cast<std::int64_t>(whole.size()));

        for (std::int64_t chunk : {std::int64_t{8}, std::int64_t{16}, std::int64_t{1000},
                                   std::int64_t{1016}, encipherer.enciphered_length()}) {
            SCOPED_TRACE("m=" + std::to_string(m) + " chunk=" + std::to_string(chunk));
            ByteBuffer streamed;
            for (std::int64_t offset = 0; offset < encipherer.enciphered_length();
                 offset += chunk) {
                const std::int64_t length =
                    std::min(chunk, encipherer.enciphered_length() - offset);
                // The chunk's frame range is turned into the slice of plain data it needs. The
                // encipherer then gets only that window.
                const auto range = encipherer.frame_source_range(offset, length);
                const std::span<const std::uint8_t> window = std::span(data).subspan(
                    static_cast<std::size_t>(range.offset), static_cast<std::size_t>(range.length));
                ByteBuffer out(static_cast<std::size_t>(length));
                ASSERT_TRUE(encipherer.encipher(offset, window, out));
                streamed.insert(streamed.end(), out.begin(), out.end());
            }
            EXPECT_EQ(streamed, whole);
        }
    }
}

TEST(ImageEncipherer, SourceRangeIsTheFrameRangeShiftedAndClipped) {
    // 4 + 10 = 14 bytes, rounded to 16.
    const ImageEncipherer encipherer(image_password, 10);  // frame of 16 bytes
    struct Case {
        std::int64_t offset, length, source_offset, source_length;
    };
    // Frame bytes 0 to 7 hold the header and data bytes 0 to 3, giving source range 0+4. Frame
    // bytes 8 to 15 hold data 4 to 9 plus two fill bytes, giving 4+6. Empty ranges map to the
    // shifted offset with length 0.
    const Case cases[] = {
        {0, 8, 0, 4}, {8, 8, 4, 6}, {0, 16, 0, 10}, {0, 0, 0, 0}, {16, 0, 10, 0}, {8, 0, 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.length));
        const auto range = encipherer.frame_source_range(c.offset, c.length);
        EXPECT_EQ(range.offset, c.source_offset);
        EXPECT_EQ(range.length, c.source_length);
    }
}

TEST(ImageEncipherer, RefusesRangesThatDontFitTheImage) {
    const ByteBuffer data = random_buffer(20, 1);  // frame of 24 bytes
    const ImageEncipherer encipherer(image_password, 20);
    const std::span<const std::uint8_t> plain(data);
    struct Case {
        const char* what;
        std::int64_t offset;
        std::span<const std::uint8_t> window;
        std::size_t out_size;
    };
    // The frame is 24 bytes (4 + 20). Frame bytes 0 to 7 need data 0 to 3, so a 3-byte window is
    // short. Frame bytes 8 to 15 need data 4 to 11, so 9 bytes is too long. Offset 16 with 16
    // bytes would run to 32.
    const Case cases[] = {
        {"offset not on a block", 4, plain.subspan(0, 8), 8},
        {"size not whole blocks", 0, plain.subspan(0, 8), 12},
        {"past the end", 16, plain.subspan(12, 8), 16},
        {"negative offset", -8, plain.subspan(0, 0), 8},
        {"window too short", 0, plain.subspan(0, 3), 8},
        {"window too long", 8, plain.subspan(4, 9), 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // out is prefilled with 0xcc so that any write made before a refusal would show.
        ByteBuffer out(c.out_size, 0xcc);
        EXPECT_FALSE(encipherer.encipher(c.offset, c.window, out));
        EXPECT_EQ(out, ByteBuffer(c.out_size, 0xcc));
    }
    ByteBuffer none;
    // An empty range at the very end of the frame is accepted.
    EXPECT_TRUE(encipherer.encipher(24, {}, none));
}

}  // namespace
}  // namespace sundrel
