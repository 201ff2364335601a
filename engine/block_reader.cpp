/*
 * Walks a byte range in steps of at most block_size_, reading each step into the next of two
 * buffers in alternation and passing it to the caller's callback. A negative offset or length, a
 * failed read or a callback returning false ends the walk with the matching result.
 */
#include "engine/block_reader.h"

#include <algorithm>

namespace sundrel {

BlockReader::BlockReader(std::size_t block_size)
    : block_size_(std::max<std::size_t>(block_size, 1)) {}

BlockReader::Result BlockReader::read(
    InputFile& in, std::int64_t offset, std::int64_t length,
    const std::function<bool(std::span<std::uint8_t> block)>& consume) {
    if (offset < 0 || length < 0) {
        return Result::read_failed;
    }
    const auto largest = static_cast<std::int64_t>(block_size_);
    std::size_t turn = 0;
    // With 4 MiB blocks, a length of 10 MiB gives blocks of 4, 4 and 2 MiB; a length of 0 returns
    // done without calling consume.
    while (length > 0) {
        const auto size = static_cast<std::size_t>(std::min(length, largest));
        // turn alternates 0, 1, 0, ...: consecutive blocks never share a buffer, so the previous
        // block stays intact while the next is read.
        ByteBuffer& buffer = buffers_[turn++ % 2];
        // Sized once for the largest block; a shorter one reuses the memory.
        if (buffer.size() < size) {
            buffer.resize(size);
        }
        const std::span<std::uint8_t> block(buffer.data(), size);
        if (!in.read_at(offset, block)) {
            return Result::read_failed;
        }
        if (!consume(block)) {
            return Result::stopped;
        }
        offset += static_cast<std::int64_t>(size);
        length -= static_cast<std::int64_t>(size);
    }
    return Result::done;
}

}  // namespace sundrel
