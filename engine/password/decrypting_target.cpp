/*
 * Builds the merge target that decrypts a password split's joined pieces. Sets with key.chunks()
 * go to the chunk-opening target. All other sets get a DecryptingTarget, which feeds each piece
 * through one StreamDecryptor, then hashes, counts and writes the plain bytes that come out. A
 * failed decryption latches failed_: later pieces are still accepted, but nothing more is
 * decrypted, hashed or written.
 */
#include "engine/password/decrypting_target.h"

#include "engine/password/chunk_opening_target.h"
#include "foundation/byte_buffer.h"

namespace sundrel {
namespace {

class DecryptingTarget : public TargetSink {
  public:
    DecryptingTarget(OutputFile& out, const PasswordKey& key)
        : out_(out), decryptor_(key), hash_(key) {}

    bool accept(std::span<const std::uint8_t> bytes) override {
        if (failed_) {
            return true;
        }
        // The decryptor appends to plain_, so it is emptied first; otherwise the previous piece's
        // plain bytes would be hashed and written again.
        plain_.clear();
        if (!decryptor_.update(bytes, plain_)) {
            failed_ = true;
            return true;
        }
        return write_plain();
    }

    bool finish() override {
        if (failed_) {
            return true;
        }
        plain_.clear();
        if (!decryptor_.finish(plain_)) {
            failed_ = true;
            return true;
        }
        return write_plain();
    }

    bool undecipherable() const override { return failed_; }
    std::int64_t plain_size() const override { return size_; }
    std::string plain_hash() override { return hash_.finish_hex(); }

  private:
    bool write_plain() {
        // Hash and size are updated before the write, so plain_size() and plain_hash() include
        // these bytes even when the write fails.
        hash_.update(plain_);
        size_ += static_cast<std::int64_t>(plain_.size());
        return plain_.empty() || out_.write(plain_);
    }

    OutputFile& out_;
    StreamDecryptor decryptor_;
    KeyedFileHash hash_;
    ByteBuffer plain_;
    bool failed_ = false;
    std::int64_t size_ = 0;
};

}  // namespace

std::unique_ptr<TargetSink> decrypting_target(OutputFile& out, const PasswordKey& key) {
    if (key.chunks()) {
        return chunk_opening_target(out, key);
    }
    return std::make_unique<DecryptingTarget>(out, key);
}

}  // namespace sundrel
