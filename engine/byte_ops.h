#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "foundation/byte_buffer.h"

namespace sundrel {

// Lengths and sizes are signed 32-bit: no image of 2 GiB or more.
inline constexpr std::int64_t longest_image = 2147483647;

// `start` counts from 1; clipped to the data.
ByteBuffer bytes_mid(std::span<const std::uint8_t> data, std::int64_t start, std::int64_t count);

// The last `count` bytes, clipped to the data.
ByteBuffer bytes_right(std::span<const std::uint8_t> data, std::int64_t count);

ByteBuffer join_bytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

// One part of the data: [offset, offset + length).
struct ByteRange {
    std::int64_t offset = 0;
    std::int64_t length = 0;
    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// The parts between non-overlapping occurrences of the keyword, left to right; the
// keyword's own bytes belong to no part. Empty data gives no part; an empty keyword
// gives the whole data as one part; an occurrence at the very end gives no empty last
// part. Ranges instead of copies, so the image is held once.
std::vector<ByteRange> keyword_ranges(std::span<const std::uint8_t> data,
                                      std::span<const std::uint8_t> keyword);

// The same parts as copies.
std::vector<ByteBuffer> split_at_keyword(std::span<const std::uint8_t> data,
                                         std::span<const std::uint8_t> keyword);

}  // namespace sundrel
