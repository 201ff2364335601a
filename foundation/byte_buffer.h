#pragma once

#include <cstdint>
#include <vector>

namespace sundrel {

// A whole file image or one piece; the empty buffer is valid.
using ByteBuffer = std::vector<std::uint8_t>;

}  // namespace sundrel
