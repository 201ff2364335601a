#include "engine/password/chunk_opening_target.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>

#include "engine/base/block_pump.h"
#include "engine/password/chunk_sealer.h"
#include "engine/password/sealing_workers.h"

namespace sundrel {
namespace {

constexpr std::size_t opened_chunks_per_block = 4;
constexpr std::size_t opened_block_bytes = opened_chunks_per_block * sealed_chunk_bytes;

class ChunkOpeningTarget : public TargetSink {
  public:
    ChunkOpeningTarget(OutputFile& out, const PasswordKey& key)
        : out_(out), sealer_(key), tags_(key) {}

    bool accept(std::span<const std::uint8_t> bytes) override {
        while (!failed_ && !bytes.empty()) {
            if (filling_ == nullptr && !start_block()) {
                return false;
            }
            const std::size_t take = std::min(opened_block_bytes - filled_, bytes.size());
            std::memcpy(filling_->room(opened_block_bytes).data() + filled_, bytes.data(), take);
            filled_ += take;
            bytes = bytes.subspan(take);
            if (filled_ == opened_block_bytes) {
                open_block();  // whole chunks only, none of them the last
            }
        }
        return true;
    }

    bool finish() override {
        if (failed_) {
            return true;
        }
        // The last chunk is shorter than a whole one: none means the image was cut.
        if (filling_ == nullptr || filled_ % sealed_chunk_bytes == 0) {
            failed_ = true;
            return true;
        }
        open_block();
        while (!failed_ && !queued_.empty()) {
            if (!write_front()) {
                return false;
            }
        }
        return true;
    }

    bool undecipherable() const override { return failed_; }
    std::int64_t plain_size() const override { return size_; }
    std::string plain_hash() override { return tags_.finish_hex(); }

  private:
    // One block's sealed chunks, opened where they lie.
    struct Opened {
        BlockPump::Block* block = nullptr;
        std::size_t size = 0;
        std::array<bool, opened_chunks_per_block> opened{};
    };

    // The block whose turn it is, once what it held is written.
    bool start_block() {
        if (queued_.size() == ring && !write_front()) {
            return false;
        }
        if (failed_) {
            return true;
        }
        filling_ = &pump_.next_block();
        filled_ = 0;
        return true;
    }

    // Hands the chunks filled in to the workers; a short one is the last.
    void open_block() {
        Opened& opened = slots_[next_slot_];
        next_slot_ = (next_slot_ + 1) % ring;
        opened.block = filling_;
        opened.size = filled_;
        const std::span<std::uint8_t> bytes = filling_->room(filled_);
        for (std::size_t at = 0, i = 0; at < bytes.size(); at += sealed_chunk_bytes, ++i) {
            const std::span<std::uint8_t> chunk =
                bytes.subspan(at, std::min(sealed_chunk_bytes, bytes.size() - at));
            const bool last = chunk.size() < sealed_chunk_bytes;
            bool* result = &opened.opened[i];
            *result = false;
            workers_.submit([this, index = chunk_index_, last, chunk, result] {
                const auto plain =
                    chunk.first(chunk.size() - std::min(chunk.size(), sealed_chunk_overhead));
                *result = sealer_.open(index, last, chunk, plain);
            });
            ++chunk_index_;
        }
        pump_.delivered(*filling_);
        queued_.push_back(&opened);
        filling_ = nullptr;
        filled_ = 0;
    }

    // The oldest block's plain bytes out, once its chunks are opened; false when they
    // can't be written. A chunk that didn't open ends the writing.
    bool write_front() {
        const Opened& opened = *queued_.front();
        queued_.pop_front();
        pump_.settle(*opened.block);
        const std::span<const std::uint8_t> bytes = opened.block->room(opened.size);
        for (std::size_t at = 0, i = 0; at < bytes.size(); at += sealed_chunk_bytes, ++i) {
            const auto chunk = bytes.subspan(at, std::min(sealed_chunk_bytes, bytes.size() - at));
            if (!opened.opened[i] || workers_.failed()) {
                failed_ = true;
                return true;
            }
            const auto plain = chunk.first(chunk.size() - sealed_chunk_overhead);
            if (!plain.empty() && !out_.write(plain)) {
                return false;
            }
            tags_.update(tag_of_chunk(chunk));
            size_ += static_cast<std::int64_t>(plain.size());
        }
        return true;
    }

    // Blocks in the ring: one being filled, the others opened beside it.
    static constexpr std::size_t ring = 3;

    OutputFile& out_;
    const ChunkSealer sealer_;
    KeyedFileHash tags_;
    std::array<Opened, ring> slots_;
    std::size_t next_slot_ = 0;
    SealingWorkers workers_;
    // After the workers and what they touch: gone first, their work on it done.
    BlockPump pump_{workers_.queues(), ring, opened_block_bytes, nullptr};

    std::deque<Opened*> queued_;
    BlockPump::Block* filling_ = nullptr;
    std::size_t filled_ = 0;
    std::uint64_t chunk_index_ = 0;
    bool failed_ = false;
    std::int64_t size_ = 0;
};

}  // namespace

std::unique_ptr<TargetSink> chunk_opening_target(OutputFile& out, const PasswordKey& key) {
    return std::make_unique<ChunkOpeningTarget>(out, key);
}

}  // namespace sundrel
