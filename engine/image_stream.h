#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "engine/file_system.h"
#include "engine/sha256.h"

namespace sundrel {

// The image a split cuts, read from its start to its end once: the source as it is
// on disk, or its enciphered form made block by block as it is read. Memory stays
// fixed whatever the file's size.
class ImageStream {
  public:
    virtual ~ImageStream() = default;
    virtual std::int64_t length() const = 0;
    // Fills `out` with the next bytes of the image; false on a read error or when
    // fewer bytes remain.
    virtual bool next(std::span<std::uint8_t> out) = 0;
};

std::unique_ptr<ImageStream> plain_file_stream(InputFile& source);

// `plain` (when given) receives the source's own bytes as they are read, once each.
// The source must be shorter than 2^31 bytes.
std::unique_ptr<ImageStream> enciphered_file_stream(InputFile& source, Sha256* plain);

}  // namespace sundrel
