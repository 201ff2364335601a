#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "foundation/byte_buffer.h"

namespace sundrel {

// The compatible cipher over whole images in memory: the oracles the streamed forms are
// tested against.

// Length-prefixed, zero-filled to whole blocks, DES in ECB mode. Empty for empty data, for
// data of 2^31 bytes or more, and when memory can't be obtained.
ByteBuffer encrypt_image(std::span<const std::uint8_t> data, std::string_view password);

// The plain image, or empty when `data` isn't a valid enciphered image.
ByteBuffer decrypt_image(std::span<const std::uint8_t> data, std::string_view password);

// Deciphers `data` in place and points at the plain image inside it; `valid` is false
// when it isn't a valid enciphered image, and `data` is then left unchanged. The empty
// buffer is valid: it is the form of the empty image.
struct DecipheredView {
    bool valid = false;
    std::span<const std::uint8_t> plain;
};
DecipheredView decrypt_image_in_place(std::span<std::uint8_t> data, std::string_view password);

}  // namespace sundrel
