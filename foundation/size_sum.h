#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace sundrel {

// Adds a size to a sum of sizes without overflow: sizes may come from a manifest anyone
// may have written. A negative size counts as none; the sum stops at the largest value.
inline std::int64_t add_size(std::int64_t sum, std::int64_t size) {
    const std::int64_t part = std::max<std::int64_t>(size, 0);
    return part > std::numeric_limits<std::int64_t>::max() - sum
               ? std::numeric_limits<std::int64_t>::max()
               : sum + part;
}

}  // namespace sundrel
