/*
 * Streams one piece file through a caller's sink in fixed-size blocks, hashing it with SHA-256 on
 * the way, and reports what became of it: absent, unreadable, of the wrong size, cancelled,
 * refused by the sink, or compared with its expected hash. The block buffer is allocated once and
 * reused by later calls. last_hash_ holds the hex digest only after a complete pass.
 */
#include "engine/piece_streamer.h"

#include <algorithm>

#include "engine/manifest_paths.h"
#include "engine/sha256.h"

namespace sundrel {
namespace {

// 8 MiB blocks. For example, a 20 MiB piece goes through as blocks of 8, 8 and 4 MiB.
constexpr std::int64_t block_size = std::int64_t{8} << 20;

}  // namespace

PieceStreamer::PieceStreamer(FileSystem& files, ProgressMeter& meter)
    : files_(files), meter_(meter) {}

PieceState PieceStreamer::stream(const PieceEntry& piece, const Sink& sink) {
    // Cleared first so that an early return never leaves the digest of an earlier piece behind.
    last_hash_.clear();
    auto in = files_.open_read(piece.path);
    if (!in) {
        // A failed open is told apart from an absent entry, so a piece that is present but cannot
        // be opened counts as unreadable rather than missing.
        return entry_exists(piece.path) ? PieceState::unreadable : PieceState::missing;
    }
    const std::int64_t size = in->size();
    if (piece.expected && piece.expected->size != size) {
        return PieceState::wrong_size;
    }
    // Allocated on the first call and kept, so later pieces reuse the same 8 MiB.
    if (buffer_.empty()) {
        buffer_.resize(static_cast<std::size_t>(block_size));
    }
    Sha256 hasher;
    // An empty piece skips the loop and still gets the digest of no bytes, which can then be
    // compared with an expected hash.
    for (std::int64_t offset = 0; offset < size;) {
        // Checked before each block, so a cancel takes effect within one block of reading.
        if (meter_.cancelled()) {
            return PieceState::cancelled;
        }
        const auto length = static_cast<std::size_t>(std::min(block_size, size - offset));
        const std::span<std::uint8_t> block(buffer_.data(), length);
        if (!in->read_at(offset, block)) {
            return PieceState::unreadable;
        }
        hasher.update(block);
        if (!sink(block)) {
            return PieceState::sink_failed;
        }
        offset += static_cast<std::int64_t>(length);
        // Progress advances only after the sink has taken the block.
        meter_.advance(static_cast<std::int64_t>(length));
    }
    last_hash_ = hasher.finish_hex();
    if (!piece.expected) {
        return PieceState::unchecked;
    }
    return last_hash_ == piece.expected->hash ? PieceState::intact : PieceState::damaged;
}

}  // namespace sundrel
