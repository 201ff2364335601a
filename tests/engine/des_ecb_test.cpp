/*
 * Checks DesEcb, the DES cipher in ECB mode that may share a run between two threads, against a
 * single Nettle library call. It also checks that the image cipher frames and enciphers a long
 * image and deciphers it back.
 */
#include "engine/cipher/des_ecb.h"

#include <gtest/gtest.h>
#include <nettle/des.h>

#include <random>

#include "engine/cipher/image_cipher.h"
#include "engine/cipher/parallel_blocks.h"
#include "foundation/byte_buffer.h"
#include "tests/support/oracles/image_cipher_oracle.h"
#include "tests/support/random_buffer.h"

namespace sundrel {
namespace {

using testing::random_buffer;

// A single Nettle call over the whole input, which Nettle processes as 8-byte blocks; this is the
// reference for DesEcb.
ByteBuffer one_call(const std::array<std::uint8_t, 8>& key, const ByteBuffer& input,
                    bool decipher) {
    des_ctx ctx{};
    des_set_key(&ctx, key.data());
    ByteBuffer output(input.size());
    (decipher ? des_decrypt : des_encrypt)(&ctx, input.size(), output.data(), input.data());
    return output;
}

// Shared between two threads or not, in place or not, the result is the library's
// one call over the whole run; odd block counts leave the halves unequal.
TEST(DesEcb, EqualsOneCallOverTheWholeRun) {
    const auto key = cipher_key_of(image_password);
    const DesEcb des(key);
    // two_thread_threshold + 8 sits just above the point where the work is shared. (1 << 20) + 24
    // bytes is 131075 blocks, an odd count, so the two halves differ by one block.
    for (const std::size_t size : {std::size_t{0}, std::size_t{8}, std::size_t{4096},
                                   two_thread_threshold + 8, (std::size_t{1} << 20) + 24}) {
        SCOPED_TRACE(size);
        const ByteBuffer input = random_buffer(size, static_cast<unsigned>(size));
        for (const bool decipher : {false, true}) {
            const ByteBuffer expected = one_call(key, input, decipher);
            ByteBuffer out(size);
            // in_place passes one buffer as both input and output, and the result must still
            // match.
            ByteBuffer in_place = input;
            if (decipher) {
                des.decrypt(input, out);
                des.decrypt(in_place, in_place);
            } else {
                des.encrypt(input, out);
                des.encrypt(in_place, in_place);
            }
            EXPECT_EQ(out, expected);
            EXPECT_EQ(in_place, expected);
        }
    }
}

// A long image goes through the two-thread path of the image cipher too.
TEST(DesEcb, LongImagesRoundTrip) {
    const ByteBuffer data = random_buffer((std::size_t{1} << 20) + 3, 5);
    const ByteBuffer enciphered = encrypt_image(data, image_password);
    // The enciphered image is the 4-byte length, low byte first, followed by the data, zero-filled
    // up to enciphered_length and enciphered in one pass with the password's key.
    ByteBuffer frame(
        static_cast<std::size_t>(enciphered_length(static_cast<std::int64_t>(data.size()))));
    // The length is truncated to 32 bits; 2^20 + 3 fits.
    const auto m = static_cast<std::uint32_t>(data.size());
    for (std::size_t i = 0; i < 4; ++i) {
        frame[i] = static_cast<std::uint8_t>(m >> (8 * i));
    }
    std::copy(data.begin(), data.end(), frame.begin() + 4);
    EXPECT_EQ(enciphered, one_call(cipher_key_of(image_password), frame, false));
    EXPECT_EQ(decrypt_image(enciphered, image_password), data);
}

}  // namespace
}  // namespace sundrel
