#include "engine/stream/piece_streamer.h"

#include <algorithm>
#include <memory>

#include "engine/base/block_sizes.h"
#include "engine/base/sha256.h"
#include "engine/manifest/manifest_paths.h"

namespace sundrel {

PieceStreamer::PieceStreamer(FileSystem& files, ProgressMeter& meter)
    : files_(files), meter_(meter) {}

PieceState PieceStreamer::stream(const PieceEntry& piece, const Sink& sink, Digest* whole) {
    last_hash_.clear();
    auto in = files_.open_read(piece.path);
    if (!in) {
        return entry_exists(files_, piece.path) ? PieceState::unreadable : PieceState::missing;
    }
    const std::int64_t size = in->size();
    if (piece.expected && piece.expected->size != size) {
        return PieceState::wrong_size;
    }
    for (ByteBuffer& buffer : buffers_) {
        if (buffer.empty()) {
            buffer.resize(static_cast<std::size_t>(file_block_size));
        }
    }
    // A piece without a record is hashed with SHA-256 for the check files beside a set.
    const std::unique_ptr<Digest> hash =
        piece.expected ? piece_hasher_for(piece.expected->hash) : std::make_unique<Sha256>();
    // The worker's ticket for each buffer's bytes: the buffer is refilled once it is done.
    std::uint64_t held[read_ahead] = {};
    std::size_t turn = 0;
    for (std::int64_t offset = 0; offset < size; turn = (turn + 1) % read_ahead) {
        if (meter_.cancelled()) {
            hasher_.wait();
            return PieceState::cancelled;
        }
        const auto length = static_cast<std::size_t>(std::min(file_block_size, size - offset));
        const std::span<std::uint8_t> block(buffers_[turn].data(), length);
        hasher_.wait_for(held[turn]);
        if (!in->read_at(offset, block)) {
            hasher_.wait();
            return PieceState::unreadable;
        }
        // With the whole file's SHA-256 on the worker, the piece's own (far quicker) hash
        // is taken here beside it, once the block is handed on: the worker's share is then
        // the SHA-256 alone, which is what paces the join.
        held[turn] = hasher_.submit(block, whole != nullptr ? std::vector<Digest*>{whole}
                                                            : std::vector<Digest*>{hash.get()});
        if (!sink(block)) {
            hasher_.wait();
            return PieceState::sink_failed;
        }
        if (whole != nullptr) {
            hash->update(block);
        }
        offset += static_cast<std::int64_t>(length);
        meter_.advance(static_cast<std::int64_t>(length));
    }
    hasher_.wait();
    last_hash_ = hash->finish_hex();
    if (!piece.expected) {
        return PieceState::unchecked;
    }
    return last_hash_ == piece.expected->hash ? PieceState::intact : PieceState::damaged;
}

}  // namespace sundrel
