#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "engine/base/block_pump.h"
#include "engine/base/file_system.h"
#include "engine/base/hash_worker.h"
#include "engine/base/piece_state.h"
#include "engine/base/progress_meter.h"
#include "engine/manifest/check_data.h"

namespace sundrel {

// A piece as a merge reads it: where it is, and what the split recorded of it.
struct PieceEntry {
    std::string path;
    std::optional<FileCheck> expected;
};

// Reads pieces in order, in large blocks, hands the bytes on and checks each piece
// against its record as they pass: the size at opening, the hash at the end.
class PieceStreamer {
  public:
    using Sink = std::function<bool(std::span<const std::uint8_t>)>;

    PieceStreamer(FileSystem& files, ProgressMeter& meter);
    // `whole` (when given) is fed the same bytes in order on the hashing thread, so a
    // caller that hashes everything it is handed needn't do it on its own thread.
    PieceState stream(const PieceEntry& piece, const Sink& sink, Digest* whole = nullptr);
    // The hash of the last piece streamed whole: of its record's kind, SHA-256 without one.
    const std::string& last_hash() const { return last_hash_; }

  private:
    FileSystem& files_;
    ProgressMeter& meter_;
    // Blocks are read and handed on while earlier ones are hashed on the worker. A few
    // blocks of lead keep both threads going without waking each other at every block:
    // a wake-up costs a good part of a block's hashing on virtual machines.
    static constexpr std::size_t read_ahead = 4;
    HashWorker hasher_;
    // Made at the first piece; after the worker, so it is gone (its blocks' work done)
    // before the worker is.
    std::unique_ptr<BlockPump> pump_;
    std::string last_hash_;
};

}  // namespace sundrel
