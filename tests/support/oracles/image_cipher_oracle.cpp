/*
 * Wraps ImageEncipherer and DesEcb into whole-image encrypt and decrypt calls. Both decrypt forms
 * first decipher only the first block through accepted_length. Only when that passes do they
 * decipher everything and find the plain image after the length field. Every failure, including a
 * failed allocation, gives an empty or invalid result.
 */
#include "tests/support/oracles/image_cipher_oracle.h"

#include <array>
#include <cstring>
#include <new>
#include <optional>

#include "engine/base/block_sizes.h"
#include "engine/cipher/des_ecb.h"
#include "engine/cipher/image_cipher.h"

namespace sundrel {

namespace {

// The deciphered image starts with this many bytes of length field; the plain bytes follow them.
constexpr std::size_t length_field_size = 4;

// Deciphers only the first block to test the length field, so that an image that
// doesn't decipher costs nothing and, in place, stays as it was.
std::optional<std::int64_t> accepted_length(const DesEcb& des, std::span<const std::uint8_t> data) {
    // Only non-empty data made of whole cipher blocks can be an enciphered image.
    if (data.empty() || data.size() % cipher_block_bytes != 0) {
        return std::nullopt;
    }
    std::array<std::uint8_t, cipher_block_bytes> first{};
    des.decrypt(data.first(cipher_block_bytes), first);
    return announced_plain_length(first, static_cast<std::int64_t>(data.size()));
}

}  // namespace

ByteBuffer encrypt_image(std::span<const std::uint8_t> data, std::string_view password) {
    const auto m = static_cast<std::int64_t>(data.size());
    const ImageEncipherer encipherer(password, m);
    // A zero enciphered length is taken as refusal, so nothing is allocated.
    if (encipherer.enciphered_length() == 0) {
        return {};
    }
    try {
        ByteBuffer frame(static_cast<std::size_t>(encipherer.enciphered_length()));
        if (!encipherer.encipher(0, data, frame)) {
            return {};
        }
        return frame;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

ByteBuffer decrypt_image(std::span<const std::uint8_t> data, std::string_view password) {
    const DesEcb des(cipher_key_of(password));
    const auto m = accepted_length(des, data);
    if (!m) {
        return {};
    }
    try {
        ByteBuffer image(data.size());
        des.decrypt(data, image);
        // memmove because source and destination overlap: the plain bytes are moved down over the
        // length field, and resize then drops the zero fill.
        std::memmove(image.data(), image.data() + length_field_size, static_cast<std::size_t>(*m));
        image.resize(static_cast<std::size_t>(*m));
        return image;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

DecipheredView decrypt_image_in_place(std::span<std::uint8_t> data, std::string_view password) {
    // Empty data is accepted at once with an empty view, and no cipher is built.
    if (data.empty()) {
        return {true, {}};
    }
    const DesEcb des(cipher_key_of(password));
    const auto m = accepted_length(des, data);
    if (!m) {
        return {};
    }
    // Runs only after the first-block check, so rejected data is never changed.
    des.decrypt(data, data);
    // The view points into data and lasts only as long as that buffer.
    return {true, data.subspan(length_field_size, static_cast<std::size_t>(*m))};
}

}  // namespace sundrel
