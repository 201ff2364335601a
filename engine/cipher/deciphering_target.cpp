/*
 * Adapts an ImageDecipherer to the TargetSink interface: each chunk of enciphered bytes is fed to
 * the decipherer, and every plain run it yields is hashed with SHA-256, counted and written out.
 * Failure to decipher and failure to write are tracked apart; only a write failure makes accept or
 * finish return false, while undecipherable() reports an image that did not decipher.
 */
#include "engine/cipher/deciphering_target.h"

#include "engine/base/sha256.h"
#include "engine/cipher/image_cipher.h"
#include "engine/cipher/image_decipherer.h"

namespace sundrel {
namespace {

// Deciphers block by block as the pieces pass.
class DecipheringTarget : public TargetSink {
  public:
    DecipheringTarget(OutputFile& out, std::int64_t length)
        : out_(out), decipherer_(image_password, length) {}
    bool accept(std::span<const std::uint8_t> bytes) override {
        // Once the data has proved invalid, later bytes are accepted and dropped without output.
        if (invalid_) {
            return true;
        }
        const bool valid = decipherer_.feed(bytes, [this](std::span<const std::uint8_t> plain) {
            plain_.update(plain);
            size_ += static_cast<std::int64_t>(plain.size());
            // After one failed write, no later write is attempted, since || stops at the first
            // true.
            write_failed_ = write_failed_ || !out_.write(plain);
        });
        invalid_ = !valid;
        return !write_failed_;
    }
    bool finish() override {
        // Also counts as undecipherable when the decipherer reports it did not reach the end of
        // the image.
        invalid_ = invalid_ || !decipherer_.finished();
        return !write_failed_;
    }
    bool undecipherable() const override { return invalid_; }
    std::int64_t plain_size() const override { return size_; }
    std::string plain_hash() override { return plain_.finish_hex(); }

  private:
    OutputFile& out_;
    ImageDecipherer decipherer_;
    bool invalid_ = false;
    bool write_failed_ = false;
    Sha256 plain_;
    std::int64_t size_ = 0;
};

}  // namespace

std::unique_ptr<TargetSink> deciphering_target(OutputFile& out, std::int64_t enciphered_length) {
    return std::make_unique<DecipheringTarget>(out, enciphered_length);
}

}  // namespace sundrel
