/*
 * Sizes the stripes that recovery coding walks through, and moves one stripe of data between the
 * files and the coder. recovery_stripe_size splits the memory budget across the fragments.
 * read_zero_padded fills a stripe slot from a file, zeroing everything past the file's end.
 * StripeView reads the K piece slots, encodes the R recovery slots, and appends each one to
 * RecoveryOutputs in order.
 */
#include "engine/recovery/recovery_stripes.h"

#include <algorithm>

#include "engine/recovery/recovery_coder.h"
#include "engine/recovery/recovery_outputs.h"

namespace sundrel {

namespace {

// Keeps every stripe on a boundary the coder's vector code likes.
constexpr std::int64_t stripe_alignment = 64;

}  // namespace

std::int64_t recovery_stripe_size(int fragments, std::int64_t fragment_length,
                                  std::int64_t budget) {
    // Each fragment's share of the budget, capped at recovery_stripe_limit; a fragment count below
    // 1 divides by 1.
    const std::int64_t share = std::min(budget / std::max(fragments, 1), recovery_stripe_limit);
    const std::int64_t aligned_budget =
        std::max(share / stripe_alignment * stripe_alignment, stripe_alignment);
    // The fragment length is rounded up to the alignment, so a short fragment does not get a whole
    // budget share. For example, a length of 100 with a large budget gives a stripe of 128.
    const std::int64_t needed =
        (std::max<std::int64_t>(fragment_length, 1) + stripe_alignment - 1) / stripe_alignment *
        stripe_alignment;
    return std::min(aligned_budget, needed);
}

bool read_zero_padded(InputFile& file, std::int64_t size, std::int64_t offset,
                      std::span<std::uint8_t> out) {
    const std::int64_t present =
        std::clamp<std::int64_t>(size - offset, 0, static_cast<std::int64_t>(out.size()));
    const auto head = static_cast<std::size_t>(present);
    // Bytes past the file's end are zeroed, so shorter pieces are coded as if padded. For example,
    // with size 100, offset 64 and a 64-byte slot, 36 bytes are read and 28 are zeroed.
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(head), out.end(), std::uint8_t{0});
    // A slot lying wholly past the end needs no read and cannot fail.
    return head == 0 || file.read_at(offset, out.first(head));
}

std::optional<std::size_t> StripeView::read(std::span<const std::unique_ptr<InputFile>> pieces,
                                            std::int64_t offset) const {
    for (std::size_t i = 0; i < k_; ++i) {
        // Returns the index of the first piece that could not be read; the slots after it are left
        // as they were.
        if (!read_zero_padded(*pieces[i], pieces[i]->size(), offset, part(i))) {
            return i;
        }
    }
    return std::nullopt;
}

bool StripeView::code_and_write(const RecoveryCoder& coder, RecoveryOutputs& outputs) const {
    std::vector<const std::uint8_t*> data(k_);
    std::vector<std::uint8_t*> recovery(r_);
    for (std::size_t i = 0; i < k_; ++i) {
        data[i] = part(i).data();
    }
    for (std::size_t i = 0; i < r_; ++i) {
        recovery[i] = part(k_ + i).data();
    }
    // Encoding writes straight into the recovery slots of the same buffer, which are then appended
    // as they are.
    coder.encode(data, recovery, bytes_);
    for (std::size_t i = 0; i < r_; ++i) {
        // Appending stops at the first failure, and append() itself refuses every call once any
        // append has failed.
        if (!outputs.append(i, part(k_ + i))) {
            return false;
        }
    }
    return true;
}

}  // namespace sundrel
