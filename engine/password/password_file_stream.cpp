#include "engine/password/password_file_stream.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "engine/base/block_sizes.h"
#include "engine/base/hash_worker.h"
#include "foundation/byte_buffer.h"

namespace sundrel {
namespace {

constexpr auto plain_block_size = static_cast<std::size_t>(work_block_size);

// The next plain bytes into the span: how many, fewer only at the end; nothing on an
// error.
using PlainReader = std::function<std::optional<std::size_t>(std::span<std::uint8_t>)>;

class PasswordFileStream : public ImageStream {
  public:
    PasswordFileStream(PlainReader source, std::int64_t length, const PasswordKey& key,
                       KeyedFileHash* plain, std::int64_t* plain_size)
        : source_(std::move(source)),
          plain_hash_(plain),
          plain_size_(plain_size),
          encryptor_(key),
          length_(length) {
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
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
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
    // The reader's side: gives the buffer read up back and waits for the next one.
    bool take_next() {
        std::unique_lock lock(mutex_);
        if (current_ != nullptr) {
            free_.push_back(current_);
            current_ = nullptr;
            changed_.notify_all();
        }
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
        changed_.wait(lock, [this] { return !free_.empty() || stopping_; });
        if (stopping_) {
            return nullptr;
        }
        ByteBuffer* buffer = free_.back();
        free_.pop_back();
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

    // The whole file's keyed hash runs on a thread of its own beside the encryption:
    // block k is hashed while it is encrypted and block k + 1 is read into the other
    // buffer, which is refilled only once its own hash is done.
    bool encrypt_source() {
        ByteBuffer plains[2] = {ByteBuffer(plain_block_size), ByteBuffer(plain_block_size)};
        // After the buffers: it is gone, its work in hand finished, before they are.
        HashWorker hasher;
        std::int64_t total = 0;
        std::size_t turn = 0;
        for (bool more = true; more; turn ^= 1) {
            const auto got = source_(plains[turn]);
            hasher.wait();
            if (!got) {
                return false;
            }
            more = *got == plains[turn].size();
            if (*got == 0) {
                break;
            }
            const std::span<std::uint8_t> block(plains[turn].data(), *got);
            total += static_cast<std::int64_t>(*got);
            if (plain_hash_ != nullptr) {
                hasher.submit(block, {plain_hash_});
            }
            ByteBuffer* out = free_buffer();
            if (out == nullptr) {
                return false;
            }
            encryptor_.update(block, *out);
            hand_over(out);
        }
        hasher.wait();
        if (plain_size_ != nullptr) {
            *plain_size_ = total;
        }
        ByteBuffer* out = free_buffer();
        if (out == nullptr) {
            return false;
        }
        encryptor_.finish(*out);
        hand_over(out);
        return true;
    }

    void produce() {
        bool done = false;
        try {
            done = encrypt_source();
        } catch (...) {
            // Out of memory: the reader finds the image short.
        }
        {
            const std::lock_guard lock(mutex_);
            ended_ = true;
            failed_ = !done;
        }
        changed_.notify_all();
    }

    PlainReader source_;
    KeyedFileHash* plain_hash_;
    std::int64_t* plain_size_;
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
    bool failed_ = false;
    ByteBuffer* current_ = nullptr;  // the reader's, outside the lock
    std::size_t taken_ = 0;
    // Started last, once everything it uses exists.
    std::thread thread_;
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
