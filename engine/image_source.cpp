/*
 * Provides three images a split cuts pieces from, each created by a factory function. FileImage
 * copies source ranges through OutputFile::copy_from. EncipheredFileImage enciphers 8-byte-aligned
 * windows of at most 1 MiB and writes only the bytes asked for. MemoryImage writes a slice of
 * bytes it views but does not own. Each write_range appends to the output, and each failure maps
 * onto one of Result's outcomes.
 */
#include "engine/image_source.h"

#include <algorithm>

#include "engine/image_cipher.h"
#include "foundation/byte_buffer.h"

namespace sundrel {
namespace {

class FileImage : public ImageSource {
  public:
    explicit FileImage(InputFile& source) : source_(source) {}
    std::int64_t length() const override { return source_.size(); }
    Result write_range(OutputFile& out, std::int64_t offset, std::int64_t length) override {
        // copy_from's write failure breaks out to the return after the switch, so every path
        // returns a Result.
        switch (out.copy_from(source_, offset, length)) {
            case CopyResult::copied:
                return Result::written;
            case CopyResult::read_failed:
                return Result::read_failed;
            case CopyResult::write_failed:
                break;
        }
        return Result::write_failed;
    }

  private:
    InputFile& source_;
};

class EncipheredFileImage : public ImageSource {
  public:
    // The encipherer is built from the source's size at construction, so length() reports the
    // enciphered length for that size.
    explicit EncipheredFileImage(InputFile& source)
        : source_(source), encipherer_(image_password, source.size()) {}
    std::int64_t length() const override { return encipherer_.enciphered_length(); }

    Result write_range(OutputFile& out, std::int64_t offset, std::int64_t length) override {
        constexpr std::int64_t chunk = std::int64_t{1} << 20;
        const std::int64_t end = offset + length;
        std::int64_t position = offset;
        while (position < end) {
            // Whole blocks around the bytes wanted next.
            const std::int64_t block_start = position / 8 * 8;
            const std::int64_t block_end = std::min(block_start + chunk, (end + 7) / 8 * 8);
            // The encipherer names the source window, as an offset and length, that these blocks
            // need; plain_ is sized to it before the read.
            const auto window =
                encipherer_.frame_source_range(block_start, block_end - block_start);
            plain_.resize(static_cast<std::size_t>(window.length));
            if (!source_.read_at(window.offset, plain_)) {
                return Result::read_failed;
            }
            blocks_.resize(static_cast<std::size_t>(block_end - block_start));
            // An encipher failure is reported as read_failed, since nothing has yet been written
            // for this window.
            if (!encipherer_.encipher(block_start, plain_, blocks_)) {
                return Result::read_failed;
            }
            const std::int64_t take_end = std::min(end, block_end);
            const auto first = static_cast<std::size_t>(position - block_start);
            const auto count = static_cast<std::size_t>(take_end - position);
            if (!out.write(std::span<const std::uint8_t>(blocks_).subspan(first, count))) {
                return Result::write_failed;
            }
            // take_end is block_end, a multiple of 8, unless it is end, so only the first window
            // can start mid-block.
            position = take_end;
        }
        return Result::written;
    }

  private:
    InputFile& source_;
    ImageEncipherer encipherer_;
    // Both buffers are members, so each window resizes the same storage instead of making new
    // buffers.
    ByteBuffer plain_;
    ByteBuffer blocks_;
};

class MemoryImage : public ImageSource {
  public:
    explicit MemoryImage(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::int64_t length() const override { return static_cast<std::int64_t>(bytes_.size()); }
    Result write_range(OutputFile& out, std::int64_t offset, std::int64_t length) override {
        // The caller keeps [offset, offset + length) within the viewed bytes and keeps those bytes
        // alive while this image is used.
        const auto part =
            bytes_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
        return out.write(part) ? Result::written : Result::write_failed;
    }

  private:
    std::span<const std::uint8_t> bytes_;
};

}  // namespace

std::unique_ptr<ImageSource> file_image(InputFile& source) {
    return std::make_unique<FileImage>(source);
}

std::unique_ptr<ImageSource> enciphered_file_image(InputFile& source) {
    return std::make_unique<EncipheredFileImage>(source);
}

std::unique_ptr<ImageSource> memory_image(std::span<const std::uint8_t> bytes) {
    return std::make_unique<MemoryImage>(bytes);
}

}  // namespace sundrel
