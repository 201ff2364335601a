#pragma once

#include <memory>

#include "engine/base/digest.h"

namespace sundrel {

// CRC-32 (the zip and .sfv polynomial) through zlib.
std::unique_ptr<Digest> make_crc32_digest();

}  // namespace sundrel
