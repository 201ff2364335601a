/*
 * A producer thread reads the source in blocks, passes each to the optional plain hash, encrypts
 * it into one of three reused buffers and queues that buffer; next() copies out of queued buffers
 * and gives each back once it is used up. One mutex and condition variable guard the free and
 * ready lists and the stopping_ and ended_ flags. ended_ is set however production stops, so the
 * reader never waits forever, and the destructor sets stopping_ so that a producer blocked on a
 * buffer returns before the join.
 */
#include "engine/password_file_stream.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/byte_buffer.h"

namespace sundrel {
namespace {

// Blocks of 4 << 20 bytes: a 10 MiB source is read as 4, 4 and 2 MiB, plus one more buffer for the
// final chunk.
constexpr std::size_t plain_block_size = std::size_t{4} << 20;

class PasswordFileStream : public ImageStream {
  public:
    PasswordFileStream(InputFile& source, const PasswordKey& key, KeyedFileHash* plain)
        : source_(source),
          plain_hash_(plain),
          encryptor_(key),
          length_(password_stream_length(source.size())) {
        for (ByteBuffer& buffer : buffers_) {
            // Room for what one block can give, so the encryptor never allocates.
            buffer.reserve(StreamEncryptor::output_bound(plain_block_size));
            free_.push_back(&buffer);
        }
        thread_ = std::thread([this] { produce(); });
    }

    ~PasswordFileStream() override {
        {
            const std::lock_guard lock(mutex_);
            // Set under the lock so free_buffer's wait sees it and the producer stops; otherwise
            // join could wait for a free buffer forever.
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    std::int64_t length() const override { return length_; }

    bool next(std::span<std::uint8_t> out) override {
        while (!out.empty()) {
            // A buffer that came out empty (all its plain bytes still pending in the encryptor) is
            // skipped by this same check.
            if (current_ == nullptr || taken_ == current_->size()) {
                if (!take_next()) {
                    // The producer ended with nothing queued: a failed read, no memory, or a
                    // request past the image's end.
                    return false;
                }
                continue;
            }
            const std::size_t count = std::min(out.size(), current_->size() - taken_);
            std::memcpy(out.data(), current_->data() + taken_, count);
            taken_ += count;
            out = out.subspan(count);
        }
        return true;
    }

  private:
    // The reader's side: gives the buffer read up back and waits for the next one.
    bool take_next() {
        std::unique_lock lock(mutex_);
        if (current_ != nullptr) {
            free_.push_back(current_);
            current_ = nullptr;
            changed_.notify_all();
        }
        // ready_ is checked before ended_, so buffers queued before the end are still taken.
        changed_.wait(lock, [this] { return !ready_.empty() || ended_; });
        if (ready_.empty()) {
            return false;
        }
        current_ = ready_.front();
        ready_.pop_front();
        taken_ = 0;
        return true;
    }

    // The encrypting side: an empty buffer, or null once the reader has gone.
    ByteBuffer* free_buffer() {
        std::unique_lock lock(mutex_);
        // Once stopping_ is set, no buffer is handed out even if one is free.
        changed_.wait(lock, [this] { return !free_.empty() || stopping_; });
        if (stopping_) {
            return nullptr;
        }
        ByteBuffer* buffer = free_.back();
        free_.pop_back();
        // Emptied but with its capacity kept, so the encryptor appends from the start without
        // allocating.
        buffer->clear();
        return buffer;
    }

    void hand_over(ByteBuffer* buffer) {
        {
            const std::lock_guard lock(mutex_);
            ready_.push_back(buffer);
        }
        changed_.notify_all();
    }

    bool encrypt_source() {
        ByteBuffer plain(plain_block_size);
        const std::int64_t size = source_.size();
        for (std::int64_t offset = 0; offset < size;) {
            const auto length = static_cast<std::size_t>(
                std::min(static_cast<std::int64_t>(plain_block_size), size - offset));
            const std::span<std::uint8_t> block(plain.data(), length);
            // A failed read stops without the final chunk, so the reader finds the image shorter
            // than length_.
            if (!source_.read_at(offset, block)) {
                return false;
            }
            // The hash gets the plain bytes in file order before they are encrypted.
            if (plain_hash_ != nullptr) {
                plain_hash_->update(block);
            }
            ByteBuffer* out = free_buffer();
            if (out == nullptr) {
                return false;
            }
            encryptor_.update(block, *out);
            hand_over(out);
            offset += static_cast<std::int64_t>(length);
        }
        // An empty source skips the loop, so its image is the header and one empty final chunk.
        ByteBuffer* out = free_buffer();
        if (out == nullptr) {
            return false;
        }
        encryptor_.finish(*out);
        hand_over(out);
        return true;
    }

    void produce() {
        try {
            encrypt_source();
        } catch (...) {
            // Out of memory: the reader finds the image short.
        }
        {
            const std::lock_guard lock(mutex_);
            ended_ = true;
        }
        changed_.notify_all();
    }

    InputFile& source_;
    KeyedFileHash* plain_hash_;
    StreamEncryptor encryptor_;
    const std::int64_t length_;

    // Three buffers: one being read, one ready, one being filled.
    std::array<ByteBuffer, 3> buffers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<ByteBuffer*> free_;
    std::deque<ByteBuffer*> ready_;
    bool stopping_ = false;
    bool ended_ = false;
    // The reader thread works on current_ without the lock; it changes hands only under the lock
    // in take_next.
    ByteBuffer* current_ = nullptr;  // the reader's, outside the lock
    std::size_t taken_ = 0;
    // Started last, once everything it uses exists.
    std::thread thread_;
};

}  // namespace

std::unique_ptr<ImageStream> password_file_stream(InputFile& source, const PasswordKey& key,
                                                  KeyedFileHash* plain) {
    return std::make_unique<PasswordFileStream>(source, key, plain);
}

}  // namespace sundrel
