#include "engine/password/password_file_stream.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/base/block_pump.h"
#include "engine/base/block_sizes.h"
#include "engine/base/work_queue.h"
#include "engine/password/chunk_sealer.h"
#include "engine/password/sealing_workers.h"
#include "foundation/byte_buffer.h"

namespace sundrel {
namespace {

constexpr auto plain_block_size = static_cast<std::size_t>(work_block_size);
static_assert(plain_block_size % sealed_chunk_size == 0, "a block holds whole chunks");
constexpr std::size_t chunks_per_block = plain_block_size / sealed_chunk_size;

// The next plain bytes into the span: how many, fewer only at the end; nothing on an
// error.
using PlainReader = std::function<std::optional<std::size_t>(std::span<std::uint8_t>)>;

// Pulled by the split block by block. Each plain block is read here, when the reader
// needs it, a few blocks ahead; its chunks are sealed on the sealing workers, each into
// its place in the block's sealed bytes, beside the reader's own work. The pump refills
// a plain block only once its chunks are sealed, and the reader takes a block's sealed
// bytes only then.
class PasswordFileStream : public ImageStream {
  public:
    PasswordFileStream(PlainReader source, std::int64_t length, const PasswordKey& key,
                       KeyedFileHash* tags, std::int64_t* plain_size)
        : source_(std::move(source)),
          tags_(tags),
          plain_size_(plain_size),
          sealer_(key),
          length_(length) {
        for (Sealed& sealed : sealed_) {
            // A block's chunks, and an empty last chunk after a block that ends the file.
            sealed.bytes.resize(plain_block_size + (chunks_per_block + 1) * sealed_chunk_overhead);
        }
    }

    std::int64_t length() const override { return length_; }

    bool next(std::span<std::uint8_t> out) override {
        const auto given = next_some(out);
        return given && *given == out.size();
    }

    std::optional<std::size_t> next_some(std::span<std::uint8_t> out) override {
        std::size_t given = 0;
        while (given < out.size()) {
            if (current_ == nullptr || taken_ == current_->size) {
                if (!take_next()) {
                    if (failed_) {
                        return std::nullopt;
                    }
                    break;
                }
                continue;
            }
            const std::size_t count = std::min(out.size() - given, current_->size - taken_);
            std::memcpy(out.data() + given, current_->bytes.data() + taken_, count);
            taken_ += count;
            given += count;
        }
        return given;
    }

  private:
    // The sealed chunks of one plain block, laid end to end.
    struct Sealed {
        ByteBuffer bytes;
        std::size_t size = 0;
        BlockPump::Block* block = nullptr;  // the plain bytes they are sealed from
    };

    // The sealed bytes after the current ones, once they are sealed; false at the end
    // or on a failure.
    bool take_next() {
        current_ = nullptr;
        while (!source_done_ && queued_.size() < ring) {
            read_block();
        }
        if (queued_.empty() || failed_) {
            return false;
        }
        Sealed& next = *queued_.front();
        queued_.pop_front();
        pump_.settle(*next.block);
        if (workers_.failed()) {
            failed_ = true;
            return false;
        }
        if (tags_ != nullptr) {
            hash_tags(next);
        }
        current_ = &next;
        taken_ = 0;
        return true;
    }

    void hash_tags(const Sealed& sealed) {
        const std::span<const std::uint8_t> bytes(sealed.bytes.data(), sealed.size);
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t length = std::min(sealed_chunk_bytes, bytes.size() - at);
            tags_->update(tag_of_chunk(bytes.subspan(at, length)));
            at += length;
        }
    }

    // One plain block into the pump, its chunks handed to the workers; a short block
    // (perhaps empty) ends the file with its last chunk.
    void read_block() {
        BlockPump::Block& block = pump_.next_block();
        Sealed& sealed = sealed_[next_sealed_];
        next_sealed_ = (next_sealed_ + 1) % ring;
        const auto got = source_(block.room(plain_block_size));
        if (!got) {
            failed_ = true;
            source_done_ = true;
            return;
        }
        const bool last_block = *got < plain_block_size;
        const std::span<const std::uint8_t> plain = block.room(*got);
        sealed.size = 0;
        sealed.block = &block;
        for (std::size_t at = 0; at < plain.size() || last_block; at += sealed_chunk_size) {
            const std::size_t length = std::min(sealed_chunk_size, plain.size() - at);
            const bool last = length < sealed_chunk_size;
            const std::span<std::uint8_t> out(sealed.bytes.data() + sealed.size,
                                              length + sealed_chunk_overhead);
            workers_.submit([this, index = chunk_index_, last, in = plain.subspan(at, length),
                             out] { sealer_.seal(index, last, in, out); });
            ++chunk_index_;
            sealed.size += out.size();
            if (last) {
                break;
            }
        }
        pump_.delivered(block);
        if (sealed.size > 0) {
            queued_.push_back(&sealed);
        }
        total_ += static_cast<std::int64_t>(*got);
        if (last_block) {
            source_done_ = true;
            if (plain_size_ != nullptr) {
                *plain_size_ = total_;
            }
        }
    }

    // Blocks in the ring: one being given out, the others read ahead and at work.
    static constexpr std::size_t ring = 3;

    PlainReader source_;
    KeyedFileHash* tags_;
    std::int64_t* plain_size_;
    const ChunkSealer sealer_;
    const std::int64_t length_;
    std::array<Sealed, ring> sealed_;
    std::size_t next_sealed_ = 0;
    std::uint64_t chunk_index_ = 0;
    SealingWorkers workers_;
    // After the workers and what they touch: gone first, their work on it done.
    BlockPump pump_{workers_.queues(), ring, plain_block_size, nullptr};

    std::deque<Sealed*> queued_;
    std::int64_t total_ = 0;
    bool source_done_ = false;
    bool failed_ = false;
    const Sealed* current_ = nullptr;
    std::size_t taken_ = 0;
};

}  // namespace

std::unique_ptr<ImageStream> password_file_stream(InputFile& source, const PasswordKey& key,
                                                  KeyedFileHash* tags) {
    const std::int64_t size = source.size();
    auto offset = std::make_shared<std::int64_t>(0);
    PlainReader read = [&source, size, offset](std::span<std::uint8_t> out) {
        const auto length = static_cast<std::size_t>(
            std::min(static_cast<std::int64_t>(out.size()), size - *offset));
        if (!source.read_at(*offset, out.first(length))) {
            return std::optional<std::size_t>();
        }
        *offset += static_cast<std::int64_t>(length);
        return std::optional<std::size_t>(length);
    };
    return std::make_unique<PasswordFileStream>(std::move(read), password_image_length(size), key,
                                                tags, nullptr);
}

std::unique_ptr<ImageStream> password_stream_of(ImageStream& source, const PasswordKey& key,
                                                KeyedFileHash* tags, std::int64_t& plain_size) {
    PlainReader read = [&source](std::span<std::uint8_t> out) { return source.next_some(out); };
    return std::make_unique<PasswordFileStream>(std::move(read), -1, key, tags, &plain_size);
}

}  // namespace sundrel
