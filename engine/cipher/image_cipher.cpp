/*
 * Defines the enciphered image: a frame made of a 4-byte little-endian plain length, the plain
 * bytes, and zero padding up to whole cipher blocks, enciphered with DES in ECB under a key folded
 * from the password. The length helpers agree on that frame, and ImageEncipherer can encipher any
 * block-aligned stretch of it alone, given the plain bytes that stretch covers, so a file can be
 * enciphered piece by piece.
 */
#include "engine/cipher/image_cipher.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

#include "engine/base/block_sizes.h"
#include "engine/cipher/des_ecb.h"

namespace sundrel {

namespace {

constexpr std::int64_t length_field_size = 4;
constexpr std::int64_t max_plain_length = std::numeric_limits<std::int32_t>::max();

// Mirrors a byte's bits, bit 0 becoming bit 7 and so on: 0x01 gives 0x80, 0x06 gives 0x60.
constexpr std::uint8_t reverse_bits(std::uint8_t b) {
    std::uint8_t r = 0;
    for (int i = 0; i < 8; ++i) {
        r = static_cast<std::uint8_t>((r << 1) | ((b >> i) & 1));
    }
    return r;
}

}  // namespace

std::optional<std::int64_t> announced_plain_length(std::span<const std::uint8_t, 8> first_block,
                                                   std::int64_t enciphered_length) {
    std::uint32_t raw = 0;
    // Bytes 3 down to 0 are shifted in, so byte 0 ends lowest: the field is little-endian, as
    // encipher writes it.
    for (std::size_t i = length_field_size; i-- > 0;) {
        raw = (raw << 8) | first_block[i];
    }
    // Read as signed 32-bit, so a field with its top bit set is negative and refused.
    const std::int64_t m = static_cast<std::int32_t>(raw);
    // The length must leave between 0 and one block less a byte of padding after the 4-byte field:
    // with 8-byte blocks and 16 enciphered bytes, only 5 to 12 pass.
    if (enciphered_length <= 0 || enciphered_length % cipher_block_size != 0 || m <= 0 ||
        m > enciphered_length - length_field_size ||
        m < enciphered_length - length_field_size - (cipher_block_size - 1)) {
        return std::nullopt;
    }
    return m;
}

std::array<std::uint8_t, 8> cipher_key_of(std::string_view password) {
    std::array<std::uint8_t, 8> key{};
    // Password bytes are XORed in cyclically, byte i into key[i % 8], so a 10-byte password folds
    // its bytes 8 and 9 onto key bytes 0 and 1.
    for (std::size_t i = 0; i < password.size(); ++i) {
        key[i % 8] ^= static_cast<std::uint8_t>(password[i]);
    }
    for (auto& b : key) {
        b = reverse_bits(b);
    }
    return key;
}

std::int64_t enciphered_length(std::int64_t plain_length) {
    // Zero stands for no valid image: nothing to encipher, or too long for the signed 32-bit
    // length field.
    if (plain_length <= 0 || plain_length > max_plain_length) {
        return 0;
    }
    // The field plus the plain bytes, rounded up to whole blocks: with 8-byte blocks, 5 plain
    // bytes make 9, giving 16, while 4 make exactly 8.
    return (plain_length + length_field_size + cipher_block_size - 1) / cipher_block_size *
           cipher_block_size;
}

ImageEncipherer::ImageEncipherer(std::string_view password, std::int64_t plain_length)
    : key_(cipher_key_of(password)),
      plain_length_(sundrel::enciphered_length(plain_length) > 0 ? plain_length : 0),
      enciphered_length_(sundrel::enciphered_length(plain_length)) {}

ImageEncipherer::Range ImageEncipherer::frame_source_range(std::int64_t offset,
                                                           std::int64_t length) const {
    // Image offsets map to plain offsets 4 lower, clamped to the plain bytes: with a 5-byte plain
    // image and 8-byte blocks, image [0, 8) covers plain [0, 4) and [8, 16) covers [4, 5).
    const std::int64_t begin =
        std::clamp<std::int64_t>(offset - length_field_size, 0, plain_length_);
    const std::int64_t end =
        std::clamp<std::int64_t>(offset + length - length_field_size, begin, plain_length_);
    return {begin, end - begin};
}

bool ImageEncipherer::encipher(std::int64_t offset, std::span<const std::uint8_t> plain_window,
                               std::span<std::uint8_t> out) const {
    const auto length = static_cast<std::int64_t>(out.size());
    // The stretch must start and end on block boundaries within the image, since each block is
    // enciphered alone.
    if (offset < 0 || offset % cipher_block_size != 0 || length % cipher_block_size != 0 ||
        length > enciphered_length_ - offset) {
        return false;
    }
    const Range source = frame_source_range(offset, length);
    // The caller must pass exactly the plain bytes frame_source_range names for this stretch.
    if (static_cast<std::int64_t>(plain_window.size()) != source.length) {
        return false;
    }
    if (length == 0) {
        return true;
    }

    // Frame byte k holds the length field for k < 4, plain byte k - 4 up to the
    // plain image's end, and zero after it.
    std::size_t filled = 0;
    // Only the stretch starting at 0 carries the length field; later ones begin directly with
    // plain bytes.
    if (offset == 0) {
        const auto m = static_cast<std::uint32_t>(plain_length_);
        for (std::size_t i = 0; i < length_field_size; ++i) {
            out[i] = static_cast<std::uint8_t>(m >> (8 * i));
        }
        filled = length_field_size;
    }
    if (!plain_window.empty()) {
        std::memcpy(out.data() + filled, plain_window.data(), plain_window.size());
        filled += plain_window.size();
    }
    // Whatever lies past the plain image is zero padding, found only in a stretch that reaches the
    // image's end.
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(filled), out.end(), std::uint8_t{0});

    // On two cores for a long range: ECB enciphers each block alone.
    DesEcb(key_).encrypt(out, out);
    return true;
}

}  // namespace sundrel
