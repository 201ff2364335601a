#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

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

class RecoveryCoder;
class RecoveryOutputs;

// One stripe in a block of memory: the same bytes of each of the k pieces, then room
// for the r recovery pieces' bytes. Not zeroed: every byte is read or coded into before
// it is used, and zeroing tens of MiB cost more than the coding itself.
class StripeView {
  public:
    StripeView(std::span<std::uint8_t> block, std::size_t k, std::size_t r)
        : block_(block), bytes_(block.size() / (k + r)), k_(k), r_(r) {}

    std::size_t bytes() const { return bytes_; }
    std::span<std::uint8_t> part(std::size_t fragment) const {
        return block_.subspan(fragment * bytes_, bytes_);
    }

    // Reads the stripe at `offset` of each piece, past a piece's end as zeros: the index
    // of the piece that could not be read, or nothing.
    std::optional<std::size_t> read(std::span<const std::unique_ptr<InputFile>> pieces,
                                    std::int64_t offset) const;
    // Codes the recovery bytes of the pieces' parts and appends them to the recovery
    // pieces. False when an append failed.
    bool code_and_write(const RecoveryCoder& coder, RecoveryOutputs& outputs) const;

  private:
    std::span<std::uint8_t> block_;
    std::size_t bytes_;
    std::size_t k_;
    std::size_t r_;
};

}  // namespace sundrel
