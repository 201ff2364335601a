#pragma once

#include <cstddef>
#include <cstdint>

namespace sundrel {

// The blocks the engine works in, one per purpose.

// One read or write of a file: large enough to keep the system calls few, small enough
// that a command holds two (one being hashed while the next is read) without weight.
inline constexpr std::int64_t file_block_size = std::int64_t{1} << 20;

// Bytes worked through at once in memory where each step costs more than the read:
// rebuilding lost pieces, enciphering an image, encrypting with a password.
inline constexpr std::int64_t work_block_size = std::int64_t{4} << 20;

// Bytes hashed on a thread of their own from this many on; fewer are hashed where they
// are, as waking a thread for them costs more than the hash (a small piece's bytes).
inline constexpr std::size_t handed_off_hash_bytes = std::size_t{256} << 10;

// The block of the piece cipher (DES): enciphered images are a whole number of them.
inline constexpr std::int64_t cipher_block_size = 8;
inline constexpr std::size_t cipher_block_bytes = static_cast<std::size_t>(cipher_block_size);

}  // namespace sundrel
