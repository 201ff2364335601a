#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/file_system.h"
#include "engine/stream/target_sink.h"

namespace sundrel {

// Deciphers the joined pieces as they pass. `enciphered_length`: the sum of the pieces'
// sizes.
std::unique_ptr<TargetSink> deciphering_target(OutputFile& out, std::int64_t enciphered_length);

}  // namespace sundrel
