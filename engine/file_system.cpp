#include "engine/file_system.h"

#include <algorithm>
#include <vector>

namespace sundrel {

namespace {

// Large enough to keep the system calls few, small enough to stay out of the way of
// the whole-file buffers the commands already hold.
constexpr std::int64_t copy_chunk = std::int64_t{1} << 20;

}  // namespace

CopyResult OutputFile::copy_from(InputFile& in, std::int64_t offset, std::int64_t length) {
    if (offset < 0 || length < 0) {
        return CopyResult::read_failed;
    }
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min(length, copy_chunk)));
    while (length > 0) {
        const auto size = static_cast<std::size_t>(std::min(length, copy_chunk));
        const std::span<std::uint8_t> part(chunk.data(), size);
        if (!in.read_at(offset, part)) {
            return CopyResult::read_failed;
        }
        if (!write(part)) {
            return CopyResult::write_failed;
        }
        offset += static_cast<std::int64_t>(size);
        length -= static_cast<std::int64_t>(size);
    }
    return CopyResult::copied;
}

}  // namespace sundrel
