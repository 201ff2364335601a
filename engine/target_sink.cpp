/*
 * Offers two ways to rebuild a merged file: one writes each joined block straight out while
 * hashing and counting it, the other gathers the whole enciphered image in memory, deciphers it in
 * place in finish() and writes only the plain bytes.
 */
#include "engine/target_sink.h"

#include <new>

#include "engine/image_cipher.h"
#include "engine/sha256.h"
#include "foundation/byte_buffer.h"

namespace sundrel {
namespace {

class PlainTarget : public TargetSink {
  public:
    explicit PlainTarget(OutputFile& out) : out_(out) {}
    bool accept(std::span<const std::uint8_t> bytes) override {
        hasher_.update(bytes);
        size_ += static_cast<std::int64_t>(bytes.size());
        return out_.write(bytes);
    }
    bool finish() override { return true; }
    std::int64_t plain_size() const override { return size_; }
    std::string plain_hash() override { return hasher_.finish_hex(); }

  private:
    OutputFile& out_;
    Sha256 hasher_;
    std::int64_t size_ = 0;
};

// Holds the enciphered image and deciphers it at the end.
class DecipheringTarget : public TargetSink {
  public:
    DecipheringTarget(OutputFile& out, std::int64_t length) : out_(out) {
        try {
            // An image too large to reserve marks the target invalid instead of throwing; accept
            // then drops every byte and undecipherable() reports it.
            image_.reserve(static_cast<std::size_t>(length));
        } catch (const std::bad_alloc&) {
            invalid_ = true;
        }
    }
    bool accept(std::span<const std::uint8_t> bytes) override {
        if (!invalid_) {
            image_.insert(image_.end(), bytes.begin(), bytes.end());
        }
        // Nothing is written before finish(), so only the final write can fail.
        return true;
    }
    bool finish() override {
        // An empty image writes nothing: size stays 0 and the hash is that of no bytes.
        if (invalid_ || image_.empty()) {
            return true;
        }
        const DecipheredView view = decrypt_image_in_place(image_, image_password);
        // A failed decipher shows through undecipherable(), not as a write failure, so finish()
        // still returns true.
        if (!view.valid) {
            invalid_ = true;
            return true;
        }
        plain_.update(view.plain);
        size_ = static_cast<std::int64_t>(view.plain.size());
        return out_.write(view.plain);
    }
    bool undecipherable() const override { return invalid_; }
    std::int64_t plain_size() const override { return size_; }
    std::string plain_hash() override { return plain_.finish_hex(); }

  private:
    OutputFile& out_;
    ByteBuffer image_;
    bool invalid_ = false;
    Sha256 plain_;
    std::int64_t size_ = 0;
};

}  // namespace

std::unique_ptr<TargetSink> plain_target(OutputFile& out) {
    return std::make_unique<PlainTarget>(out);
}

std::unique_ptr<TargetSink> deciphering_target(OutputFile& out, std::int64_t enciphered_length) {
    return std::make_unique<DecipheringTarget>(out, enciphered_length);
}

}  // namespace sundrel
