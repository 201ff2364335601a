/*
 * Hashes one span with a fresh Sha256 and returns its hex digest.
 */
#include "engine/base/sha256.h"

namespace sundrel {

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
    Sha256 hasher;
    hasher.update(bytes);
    return hasher.finish_hex();
}

}  // namespace sundrel
