#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "engine/cipher/des_ecb.h"
#include "foundation/byte_buffer.h"

namespace sundrel {

// Deciphers an enciphered image handed over in order, in blocks of any size, and passes
// on the plain image alone: the length field and the fill are dropped. It accepts what
// decrypt_image accepts and keeps no more than one block fed (and 7 bytes) in memory.
class ImageDecipherer {
  public:
    using PlainSink = std::function<void(std::span<const std::uint8_t> plain)>;

    // `enciphered_length` is n, the whole enciphered image's length. The empty image
    // (n = 0) is valid and has nothing to feed.
    ImageDecipherer(std::string_view password, std::int64_t enciphered_length);

    // Deciphers the next bytes of the image and calls `plain` with the plain bytes they
    // complete, in order. False, passing nothing on now or later, once the image is
    // known to be invalid: n isn't a multiple of 8, the first block's length field
    // doesn't fit n, or more than n bytes came.
    [[nodiscard]] bool feed(std::span<const std::uint8_t> bytes, const PlainSink& plain);
    // The same, deciphering inside `bytes`, which it overwrites, to spare a copy.
    [[nodiscard]] bool feed_in_place(std::span<std::uint8_t> bytes, const PlainSink& plain);

    // True when all n bytes came and the image is valid: the whole plain image was
    // passed on.
    bool finished() const { return valid_ && fed_ == enciphered_length_; }
    bool valid() const { return valid_; }
    // The plain image's length m, once the first block is deciphered; -1 before.
    std::int64_t plain_length() const { return plain_length_; }

  private:
    bool take(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
              const PlainSink& plain);
    bool pass_on(std::span<const std::uint8_t> blocks, const PlainSink& plain);

    DesEcb des_;
    std::int64_t enciphered_length_;
    std::int64_t plain_length_ = -1;
    bool valid_;
    std::int64_t fed_ = 0;
    // Frame offset of the next deciphered block to pass on.
    std::int64_t passed_ = 0;
    // The start of a block split between two feeds.
    std::array<std::uint8_t, 8> carry_{};
    std::size_t carried_ = 0;
    ByteBuffer scratch_;
};

}  // namespace sundrel
