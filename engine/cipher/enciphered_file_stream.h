#pragma once

#include <memory>

#include "engine/base/file_system.h"
#include "engine/base/sha256.h"
#include "engine/stream/image_stream.h"

namespace sundrel {

// The source's enciphered image, made block by block as it is read. `plain` (when
// given) receives the source's own bytes as they are read, once each. The source must be
// shorter than 2^31 bytes.
std::unique_ptr<ImageStream> enciphered_file_stream(InputFile& source, Sha256* plain);

}  // namespace sundrel
