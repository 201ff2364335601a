#pragma once

#include <cstdint>
#include <span>

#include "engine/base/file_system.h"

namespace sundrel {

// What the stripes of all fragments of a recovery set may take in memory together, so
// any file size and piece count stays in bounds.
inline constexpr std::int64_t recovery_memory_budget = std::int64_t{32} << 20;
// A fragment's stripe grows no larger than this however much the budget allows: the
// reads are long enough by then, and the stripes being read and coded stay in the
// processor's cache instead of going out to memory and back.
inline constexpr std::int64_t recovery_stripe_limit = std::int64_t{512} << 10;

// The bytes of each fragment processed at a time when `fragments` stripes are held
// at once: within `budget` together, within recovery_stripe_limit, and no larger than a
// fragment needs.
std::int64_t recovery_stripe_size(int fragments, std::int64_t fragment_length,
                                  std::int64_t budget = recovery_memory_budget);

// Reads [offset, offset + out.size()) of a file `size` bytes long; what lies past its
// end reads as zeros (the shorter pieces count as padded). False on a read error.
bool read_zero_padded(InputFile& file, std::int64_t size, std::int64_t offset,
                      std::span<std::uint8_t> out);

}  // namespace sundrel
