/*
 * Slices and splits whole byte buffers in memory. bytes_mid and bytes_right clip every index to
 * the data instead of failing. keyword_ranges finds keyword matches with memmem, and
 * split_at_keyword copies the ranges it returns.
 */
#include "tests/support/oracles/byte_ops.h"

#include <algorithm>
#include <cstring>

namespace sundrel {

ByteBuffer bytes_mid(std::span<const std::uint8_t> data, std::int64_t start, std::int64_t count) {
    const auto length = static_cast<std::int64_t>(data.size());
    // Turns the 1-based start into an offset and clips it; start 0 or below acts as 1, and a start
    // past the end gives an empty result. Example: length 10, start 8, count 5 gives from 7 and
    // taken min(5, 3) = 3, so the last three bytes.
    const std::int64_t from = std::clamp<std::int64_t>(start - 1, 0, length);
    // A negative count takes nothing.
    const std::int64_t taken = std::min(std::max<std::int64_t>(count, 0), length - from);
    const auto first = data.begin() + from;
    return ByteBuffer(first, first + taken);
}

ByteBuffer bytes_right(std::span<const std::uint8_t> data, std::int64_t count) {
    const auto length = static_cast<std::int64_t>(data.size());
    // A count above the length takes the whole data.
    const std::int64_t taken = std::clamp<std::int64_t>(count, 0, length);
    return ByteBuffer(data.end() - taken, data.end());
}

ByteBuffer join_bytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    ByteBuffer joined;
    joined.reserve(a.size() + b.size());
    joined.insert(joined.end(), a.begin(), a.end());
    joined.insert(joined.end(), b.begin(), b.end());
    return joined;
}

std::vector<ByteRange> keyword_ranges(std::span<const std::uint8_t> data,
                                      std::span<const std::uint8_t> keyword) {
    std::vector<ByteRange> parts;
    const auto length = static_cast<std::int64_t>(data.size());
    if (length == 0) {
        return parts;
    }
    if (keyword.empty()) {
        parts.push_back({0, length});
        return parts;
    }
    const auto key_length = static_cast<std::int64_t>(keyword.size());
    std::int64_t part_start = 0;
    std::int64_t i = 0;
    // Leftmost matches, resuming behind each one, so occurrences never overlap.
    while (length - i >= key_length) {
        const void* found = memmem(data.data() + i, static_cast<std::size_t>(length - i),
                                   keyword.data(), keyword.size());
        if (found == nullptr) {
            break;
        }
        // Turns the match pointer back into an offset within data.
        const std::int64_t j = static_cast<const std::uint8_t*>(found) - data.data();
        // The part before a match can be empty. Example: "aXXb" split at "X" gives {0,1}, {2,0}
        // and {3,1}.
        parts.push_back({part_start, j - part_start});
        part_start = i = j + key_length;
    }
    // When the data ends with the keyword, part_start equals length and no trailing part is added.
    if (part_start < length) {
        parts.push_back({part_start, length - part_start});
    }
    return parts;
}

std::vector<ByteBuffer> split_at_keyword(std::span<const std::uint8_t> data,
                                         std::span<const std::uint8_t> keyword) {
    std::vector<ByteBuffer> parts;
    for (const ByteRange& range : keyword_ranges(data, keyword)) {
        const auto first = data.begin() + range.offset;
        parts.emplace_back(first, first + range.length);
    }
    return parts;
}

}  // namespace sundrel
