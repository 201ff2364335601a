#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "foundation/byte_buffer.h"

namespace sundrel {

// The password both commands use.
inline constexpr std::string_view image_password = "770";

// The DES key folded from the password's bytes, each byte's bits reversed.
std::array<std::uint8_t, 8> cipher_key_of(std::string_view password);

// 8 * ceil((m + 4) / 8) for 0 < m < 2^31; 0 when the image has no enciphered form
// (empty, or too long for the signed 32-bit length field).
std::int64_t enciphered_length(std::int64_t plain_length);

// The plain length m that the deciphered first block of an enciphered image of
// `enciphered_length` bytes announces, when it fits: that length a positive multiple of
// 8, m positive, and 0 to 7 bytes of fill after the length field and the image.
std::optional<std::int64_t> announced_plain_length(std::span<const std::uint8_t, 8> first_block,
                                                   std::int64_t enciphered_length);

// ECB works block by block, so any block range of the enciphered image can be made
// without the rest: this keeps a streamed split's memory small.
class ImageEncipherer {
  public:
    ImageEncipherer(std::string_view password, std::int64_t plain_length);
    std::int64_t enciphered_length() const { return enciphered_length_; }
    // Turns `plain_window`, the plain bytes at [offset - 4, offset + out.size() - 4)
    // of the source clipped to the source (see frame_source_range), into the
    // enciphered bytes [offset, offset + out.size()). `offset` and `out.size()` must be
    // multiples of 8. Returns false, leaving `out` as it was, when the arguments don't
    // describe such a range of this image.
    [[nodiscard]] bool encipher(std::int64_t offset, std::span<const std::uint8_t> plain_window,
                                std::span<std::uint8_t> out) const;
    // The source range that encipher() needs for enciphered bytes [offset, offset+length).
    struct Range {
        std::int64_t offset;
        std::int64_t length;
    };
    Range frame_source_range(std::int64_t offset, std::int64_t length) const;

  private:
    std::array<std::uint8_t, 8> key_{};
    std::int64_t plain_length_ = 0;
    std::int64_t enciphered_length_ = 0;
};

}  // namespace sundrel
