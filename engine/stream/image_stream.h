#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "engine/base/file_system.h"

namespace sundrel {

// The image a split cuts, read from its start to its end once: the source as it is
// on disk, or a form of it made block by block as it is read (the rooms that encipher
// or encrypt add their own). Memory stays
// fixed whatever the file's size.
class ImageStream {
  public:
    virtual ~ImageStream() = default;
    // -1 for a stream whose length is known only at its end.
    virtual std::int64_t length() const = 0;
    // Fills `out` with the next bytes of the image; false on a read error or when
    // fewer bytes remain.
    virtual bool next(std::span<std::uint8_t> out) = 0;
    // Fills `out` as far as the image goes: the count of bytes given, fewer than asked
    // only at its end; nothing on a read error.
    virtual std::optional<std::size_t> next_some(std::span<std::uint8_t> out) {
        if (!next(out)) {
            return std::nullopt;
        }
        return out.size();
    }
};

std::unique_ptr<ImageStream> plain_file_stream(InputFile& source);

}  // namespace sundrel
