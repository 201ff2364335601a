#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "engine/file_system.h"
#include "foundation/byte_buffer.h"

namespace sundrel {

// Reads a stretch of a file in large blocks into two buffers used in turn, so memory
// stays fixed whatever the file's size, and a block handed on stays intact while the
// next one is read and handled (hashed on another thread meanwhile, say).
class BlockReader {
  public:
    // Large enough to keep the system calls few; two of them are the reader's memory.
    static constexpr std::size_t default_block_size = std::size_t{4} << 20;

    enum class Result { done, read_failed, stopped };

    explicit BlockReader(std::size_t block_size = default_block_size);

    // Reads [offset, offset + length) of `in` and calls `consume` with each block in
    // order, all of block_size bytes but the last. `consume` may change the bytes (to
    // decipher them in place) and stops the reading by returning false. A block stays
    // as `consume` left it until `consume` returns for the block after it.
    Result read(InputFile& in, std::int64_t offset, std::int64_t length,
                const std::function<bool(std::span<std::uint8_t> block)>& consume);

  private:
    std::size_t block_size_;
    std::array<ByteBuffer, 2> buffers_;
};

}  // namespace sundrel
