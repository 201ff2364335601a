#include "engine/password/password_file_stream.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "engine/base/block_pump.h"
#include "engine/base/block_sizes.h"
#include "engine/base/hash_worker.h"
#include "engine/base/work_queue.h"
#include "foundation/byte_buffer.h"

namespace sundrel {
namespace {

constexpr auto plain_block_size = static_cast<std::size_t>(work_block_size);

// The next plain bytes into the span: how many, fewer only at the end; nothing on an
// error.
using PlainReader = std::function<std::optional<std::size_t>(std::span<std::uint8_t>)>;

// Pulled by the split block by block. Each plain block is read here, when the reader
// needs it, a few blocks ahead; it is encrypted on one worker (the stream's chunks are
// chained, so in order) and hashed whole on the other, both beside the reader's own
// work. The pump refills a plain block only once both are done with it, and the reader
// takes a block's sealed bytes only once its encryption is done.
class PasswordFileStream : public ImageStream {
  public:
    PasswordFileStream(PlainReader source, std::int64_t length, const PasswordKey& key,
                       KeyedFileHash* plain, std::int64_t* plain_size)
        : source_(std::move(source)),
          plain_hash_(plain),
          plain_size_(plain_size),
          encryptor_(key),
          length_(length) {
        for (ByteBuffer& buffer : sealed_) {
            // Room for what one block can give, so the encryptor never allocates.
            buffer.reserve(StreamEncryptor::output_bound(plain_block_size));
        }
        tail_.reserve(StreamEncryptor::output_bound(0));
    }

    std::int64_t length() const override { return length_; }

    bool next(std::span<std::uint8_t> out) override {
        const auto given = next_some(out);
        return given && *given == out.size();
    }

    std::optional<std::size_t> next_some(std::span<std::uint8_t> out) override {
        std::size_t given = 0;
        while (given < out.size()) {
            if (current_ == nullptr || taken_ == current_->size()) {
                if (!take_next()) {
                    if (failed_) {
                        return std::nullopt;
                    }
                    break;
                }
                continue;
            }
            const std::size_t count = std::min(out.size() - given, current_->size() - taken_);
            std::memcpy(out.data() + given, current_->data() + taken_, count);
            taken_ += count;
            given += count;
        }
        return given;
    }

  private:
    // Sealed bytes in the order they are given: a block's, or the stream's closing chunk.
    struct Sealed {
        BlockPump::Block* block;  // null for the closing chunk
        ByteBuffer* bytes;
    };

    // The sealed bytes after the current ones, once their encryption is done; false at
    // the end or on a failure.
    bool take_next() {
        current_ = nullptr;
        while (!source_done_ && queued_.size() < ring) {
            read_block();
        }
        if (queued_.empty() || failed_) {
            return false;
        }
        const Sealed next = queued_.front();
        queued_.pop_front();
        if (next.block != nullptr) {
            pump_.settle(*next.block);
        } else {
            // The last bytes: the whole file's hash is complete when they are taken.
            pump_.drain();
        }
        if (sealing_failed_.load(std::memory_order_acquire)) {
            failed_ = true;
            return false;
        }
        current_ = next.bytes;
        taken_ = 0;
        return true;
    }

    // One plain block into the pump, handed to the workers; the closing chunk after the
    // last one.
    void read_block() {
        BlockPump::Block& block = pump_.next_block();
        const auto got = source_(block.room(plain_block_size));
        if (!got) {
            failed_ = true;
            source_done_ = true;
            return;
        }
        if (*got > 0) {
            const std::span<const std::uint8_t> bytes = block.room(*got);
            total_ += static_cast<std::int64_t>(*got);
            if (plain_hash_ != nullptr) {
                hashing_.submit(bytes, {plain_hash_});
            }
            ByteBuffer* out = &sealed_[next_sealed_];
            next_sealed_ = (next_sealed_ + 1) % ring;
            seal([this, bytes, out] {
                out->clear();
                encryptor_.update(bytes, *out);
            });
            pump_.delivered(block);
            queued_.push_back({&block, out});
        }
        if (*got < plain_block_size) {
            source_done_ = true;
            if (plain_size_ != nullptr) {
                *plain_size_ = total_;
            }
            seal([this] {
                tail_.clear();
                encryptor_.finish(tail_);
            });
            queued_.push_back({nullptr, &tail_});
        }
    }

    template <typename Job>
    void seal(Job job) {
        sealing_.submit([this, job = std::move(job)] {
            try {
                job();
            } catch (...) {
                // Out of memory: the reader finds the image short.
                sealing_failed_.store(true, std::memory_order_release);
            }
        });
    }

    // Blocks in the ring: one being given out, the others read ahead and at work.
    static constexpr std::size_t ring = 3;

    PlainReader source_;
    KeyedFileHash* plain_hash_;
    std::int64_t* plain_size_;
    StreamEncryptor encryptor_;
    const std::int64_t length_;
    // Each block's sealed bytes, in the ring's order, and the closing chunk's.
    std::array<ByteBuffer, ring> sealed_;
    ByteBuffer tail_;
    std::size_t next_sealed_ = 0;
    std::atomic<bool> sealing_failed_{false};
    HashWorker hashing_;
    WorkQueue sealing_;
    // After the workers and what they touch: gone first, their work on it done.
    BlockPump pump_{{&hashing_, &sealing_}, ring, plain_block_size, nullptr};

    std::deque<Sealed> queued_;
    std::int64_t total_ = 0;
    bool source_done_ = false;
    bool failed_ = false;
    const ByteBuffer* current_ = nullptr;
    std::size_t taken_ = 0;
};

}  // namespace

std::unique_ptr<ImageStream> password_file_stream(InputFile& source, const PasswordKey& key,
                                                  KeyedFileHash* plain) {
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
    return std::make_unique<PasswordFileStream>(std::move(read), password_stream_length(size), key,
                                                plain, nullptr);
}

std::unique_ptr<ImageStream> password_stream_of(ImageStream& source, const PasswordKey& key,
                                                KeyedFileHash* plain, std::int64_t& plain_size) {
    PlainReader read = [&source](std::span<std::uint8_t> out) { return source.next_some(out); };
    return std::make_unique<PasswordFileStream>(std::move(read), -1, key, plain, &plain_size);
}

}  // namespace sundrel
