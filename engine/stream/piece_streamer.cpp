#include "engine/stream/piece_streamer.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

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
    if (!pump_) {
        pump_ = std::make_unique<BlockPump>(std::vector<WorkQueue*>{&hasher_}, read_ahead,
                                            static_cast<std::size_t>(file_block_size), &meter_);
    }
    // A piece without a record is hashed with SHA-256 for the check files beside a set.
    const std::unique_ptr<Digest> hash =
        piece.expected ? piece_hasher_for(piece.expected->hash) : std::make_unique<Sha256>();
    const auto read = [&in](std::int64_t offset, std::span<std::uint8_t> room) {
        return in->read_at(offset, room) ? std::optional<std::size_t>(room.size()) : std::nullopt;
    };
    // With the whole file's SHA-256 on the worker, the piece's own (far quicker) hash is
    // taken here beside it, once the block is handed on: the worker's share is then the
    // SHA-256 alone, which is what paces the join. A small piece is hashed here whole:
    // waking the worker costs more than its hash, and a set of many small pieces pays
    // that a piece. The worker is idle then, as every piece before waited for it.
    const bool small = size < static_cast<std::int64_t>(handed_off_hash_bytes);
    Digest* const worker_digest = whole != nullptr ? whole : hash.get();
    const auto hand_on = [&](BlockPump::Block& block, std::size_t length) {
        const auto bytes = block.room(length);
        if (small) {
            worker_digest->update(bytes);
        } else {
            hasher_.submit(bytes, {worker_digest});
        }
        if (!sink(bytes)) {
            return false;
        }
        if (whole != nullptr) {
            hash->update(bytes);
        }
        return true;
    };
    switch (pump_->run(size, read, hand_on)) {
        case BlockPump::End::cancelled:
            return PieceState::cancelled;
        case BlockPump::End::fill_failed:
            return PieceState::unreadable;
        case BlockPump::End::deliver_failed:
            return PieceState::sink_failed;
        case BlockPump::End::done:
            break;
    }
    hasher_.wait();
    last_hash_ = hash->finish_hex();
    if (!piece.expected) {
        return PieceState::unchecked;
    }
    return last_hash_ == piece.expected->hash ? PieceState::intact : PieceState::damaged;
}

}  // namespace sundrel
