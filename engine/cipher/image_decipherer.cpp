/*
 * Deciphers a DES-ECB enciphered image as it streams in and hands on only the plain image. Both
 * feed and feed_in_place go through take, which completes a block split across feeds in carry_,
 * deciphers the whole blocks and keeps the tail for later. pass_on then reads the plain length
 * from the first deciphered block and clips each run of blocks to frame offsets [4, 4 + m). Once
 * valid_ turns false, every later call returns false.
 */
#include "engine/cipher/image_decipherer.h"

#include <algorithm>
#include <cstring>

#include "engine/base/block_sizes.h"
#include "engine/cipher/image_cipher.h"

namespace sundrel {

namespace {

constexpr std::int64_t length_field_size = 4;

}  // namespace

ImageDecipherer::ImageDecipherer(std::string_view password, std::int64_t enciphered_length)
    : des_(cipher_key_of(password)),
      enciphered_length_(enciphered_length),
      valid_(enciphered_length >= 0 && enciphered_length % cipher_block_size == 0) {}

bool ImageDecipherer::feed(std::span<const std::uint8_t> bytes, const PlainSink& plain) {
    // scratch_ only grows, so a stream of equal-sized feeds allocates once and the caller's bytes
    // stay untouched.
    if (scratch_.size() < bytes.size()) {
        scratch_.resize(bytes.size());
    }
    return take(bytes, std::span(scratch_).first(bytes.size()), plain);
}

bool ImageDecipherer::feed_in_place(std::span<std::uint8_t> bytes, const PlainSink& plain) {
    return take(bytes, bytes, plain);
}

// `out` is `in` itself or a buffer of its size; whole blocks are deciphered at the same
// place in `out` as they are in `in`.
bool ImageDecipherer::take(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                           const PlainSink& plain) {
    if (!valid_) {
        return false;
    }
    if (in.empty()) {
        return true;
    }
    // Feeding past n invalidates the image for good: with n = 16 and 10 bytes already fed, 8 more
    // exceed the 6 left.
    if (static_cast<std::int64_t>(in.size()) > enciphered_length_ - fed_) {
        valid_ = false;
        return false;
    }
    fed_ += static_cast<std::int64_t>(in.size());

    // First the block begun in an earlier feed.
    std::size_t used = 0;
    if (carried_ > 0) {
        // With 3 bytes carried and 10 fed, 5 complete the block and the other 5 become the next
        // carry.
        used = std::min(cipher_block_bytes - carried_, in.size());
        std::memcpy(carry_.data() + carried_, in.data(), used);
        carried_ += used;
        if (carried_ < cipher_block_bytes) {
            return true;
        }
        carried_ = 0;
        des_.decrypt(carry_, carry_);
        if (!pass_on(carry_, plain)) {
            return false;
        }
    }

    const std::size_t whole = (in.size() - used) / cipher_block_bytes * cipher_block_bytes;
    const auto blocks_in = in.subspan(used, whole);
    const auto blocks_out = out.subspan(used, whole);
    des_.decrypt(blocks_in, blocks_out);
    if (!pass_on(blocks_out, plain)) {
        return false;
    }

    const auto rest = in.subspan(used + whole);
    if (!rest.empty()) {
        std::memcpy(carry_.data(), rest.data(), rest.size());
        carried_ = rest.size();
    }
    return true;
}

// `blocks` are the deciphered frame bytes from passed_ on; of them only the plain
// image's bytes, frame offsets [4, 4 + m), go on.
bool ImageDecipherer::pass_on(std::span<const std::uint8_t> blocks, const PlainSink& plain) {
    if (blocks.empty()) {
        return true;
    }
    // Only the first block holds the length field, so m is learned once, before any byte is passed
    // on.
    if (passed_ == 0) {
        const auto m =
            announced_plain_length(blocks.first<cipher_block_bytes>(), enciphered_length_);
        if (!m) {
            valid_ = false;
            return false;
        }
        plain_length_ = *m;
    }
    const std::int64_t start = passed_;
    passed_ += static_cast<std::int64_t>(blocks.size());
    // On a first call with 16 bytes and m = 5: start is 0, begin is 4 and end is 9, so bytes 4 to
    // 8 go on and the fill after them is dropped.
    const std::int64_t begin = std::max(start, length_field_size);
    const std::int64_t end = std::min(passed_, length_field_size + plain_length_);
    if (begin < end) {
        plain(blocks.subspan(static_cast<std::size_t>(begin - start),
                             static_cast<std::size_t>(end - begin)));
    }
    return true;
}

}  // namespace sundrel
