#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/stream/byte_range.h"
#include "foundation/byte_buffer.h"

// Whole-image byte operations: the oracles the streaming parts are tested against.
namespace sundrel {

// `start` counts from 1; clipped to the data.
ByteBuffer bytes_mid(std::span<const std::uint8_t> data, std::int64_t start, std::int64_t count);

// The last `count` bytes, clipped to the data.
ByteBuffer bytes_right(std::span<const std::uint8_t> data, std::int64_t count);

ByteBuffer join_bytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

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
