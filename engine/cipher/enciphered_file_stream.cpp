/*
 * Presents a source file as its enciphered image, made on demand: next() copies from a buffer of
 * finished cipher blocks and refills it when spent. Each refill takes the next stretch of the
 * image, asks the encipherer which plain bytes that stretch covers, reads just those, feeds them
 * to the optional SHA-256, and enciphers them into the buffer. made_ counts image bytes produced;
 * taken_ counts bytes of the current buffer already handed out.
 */
#include "engine/cipher/enciphered_file_stream.h"

#include <algorithm>
#include <cstring>

#include "engine/base/block_sizes.h"
#include "engine/cipher/image_cipher.h"
#include "foundation/byte_buffer.h"

namespace sundrel {
namespace {

class EncipheredFileStream : public ImageStream {
  public:
    EncipheredFileStream(InputFile& source, Sha256* plain)
        : source_(source), plain_hasher_(plain), encipherer_(image_password, source.size()) {}
    std::int64_t length() const override { return encipherer_.enciphered_length(); }

    bool next(std::span<std::uint8_t> out) override {
        while (!out.empty()) {
            // A failed refill, including one past the image's end, makes next return false even
            // when part of out was already filled.
            if (taken_ == blocks_.size() && !refill()) {
                return false;
            }
            const std::size_t count = std::min(out.size(), blocks_.size() - taken_);
            std::memcpy(out.data(), blocks_.data() + taken_, count);
            taken_ += count;
            out = out.subspan(count);
        }
        return true;
    }

  private:
    // The next whole blocks of the enciphered image, from the next plain bytes.
    bool refill() {
        const std::int64_t length =
            std::min(work_block_size, encipherer_.enciphered_length() - made_);
        if (length <= 0) {
            return false;
        }
        // The first window covers 4 fewer plain bytes, because the frame opens with the length
        // field.
        const auto window = encipherer_.frame_source_range(made_, length);
        plain_.resize(static_cast<std::size_t>(window.length));
        if (!source_.read_at(window.offset, plain_)) {
            return false;
        }
        if (plain_hasher_ != nullptr) {
            // Consecutive image stretches map to consecutive plain windows, so the hash sees each
            // source byte once and in order.
            plain_hasher_->update(plain_);
        }
        blocks_.resize(static_cast<std::size_t>(length));
        if (!encipherer_.encipher(made_, plain_, blocks_)) {
            return false;
        }
        made_ += length;
        taken_ = 0;
        return true;
    }

    InputFile& source_;
    Sha256* plain_hasher_;
    ImageEncipherer encipherer_;
    ByteBuffer plain_;
    ByteBuffer blocks_;
    std::size_t taken_ = 0;
    std::int64_t made_ = 0;
};

}  // namespace

std::unique_ptr<ImageStream> enciphered_file_stream(InputFile& source, Sha256* plain) {
    return std::make_unique<EncipheredFileStream>(source, plain);
}

}  // namespace sundrel
