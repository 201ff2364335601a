/*
 * Keeps one XXH3-128 digest per piece and feeds it, stripe by stripe, only the bytes that lie
 * within that piece. matches() then finishes every digest and compares each one with the written
 * hash at the same position.
 */
#include "engine/recovery/piece_read_hashes.h"

#include <algorithm>

namespace sundrel {

PieceReadHashes::PieceReadHashes(std::span<const std::unique_ptr<InputFile>> pieces)
    : hashers_(pieces.size()) {
    for (const auto& piece : pieces) {
        sizes_.push_back(piece->size());
    }
}

void PieceReadHashes::add(const StripeView& view, std::int64_t offset) {
    for (std::size_t i = 0; i < sizes_.size(); ++i) {
        // The piece's bytes left from offset, capped at the stripe. For example, a 100-byte piece
        // with 64-byte stripes hashes 64 bytes at offset 0, 36 at offset 64, and none at offset
        // 128.
        const std::int64_t real = std::clamp<std::int64_t>(sizes_[i] - offset, 0,
                                                           static_cast<std::int64_t>(view.bytes()));
        if (real > 0) {
            hashers_[i].update(view.part(i).first(static_cast<std::size_t>(real)));
        }
    }
}

bool PieceReadHashes::matches(std::span<const std::string> written) {
    if (written.size() != hashers_.size()) {
        return false;
    }
    bool same = true;
    for (std::size_t i = 0; i < hashers_.size(); ++i) {
        // finish_hex comes first in the && so every digest is finished, even after a mismatch.
        same = hashers_[i].finish_hex() == written[i] && same;
    }
    return same;
}

}  // namespace sundrel
