/*
 * Fills a buffer from an mt19937 seeded with `seed`, so the same size and seed give the same
 * bytes.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>

#include "foundation/byte_buffer.h"

namespace sundrel::testing {

// Deterministic pseudo-random bytes for in-memory tests.
inline ByteBuffer random_buffer(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    ByteBuffer bytes(size);
    for (auto& byte : bytes) {
        // Keeps the low byte of each 32-bit draw.
        byte = static_cast<std::uint8_t>(generator());
    }
    return bytes;
}

}  // namespace sundrel::testing
