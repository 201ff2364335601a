#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "engine/file_system.h"

namespace sundrel {

// The image a split cuts: the source as it is on disk, its enciphered form made block
// by block on the way out, or bytes held in memory. Pieces are written straight from
// it, so the image is never copied whole.
class ImageSource {
  public:
    enum class Result { written, read_failed, write_failed };

    virtual ~ImageSource() = default;
    virtual std::int64_t length() const = 0;
    // Appends image bytes [offset, offset + length) to `out`.
    virtual Result write_range(OutputFile& out, std::int64_t offset, std::int64_t length) = 0;
};

// The source file itself; copies may stay inside the kernel.
std::unique_ptr<ImageSource> file_image(InputFile& source);

// The enciphered image of the source file, made as it is written.
std::unique_ptr<ImageSource> enciphered_file_image(InputFile& source);

// Bytes held in memory (a keyword split).
std::unique_ptr<ImageSource> memory_image(std::span<const std::uint8_t> bytes);

}  // namespace sundrel
