#pragma once

#include <cstdint>

namespace sundrel {

// One part of the data: [offset, offset + length).
struct ByteRange {
    std::int64_t offset = 0;
    std::int64_t length = 0;
    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

}  // namespace sundrel
