/*
 * Reads an InputFile front to back as an ImageStream by keeping a running offset; the stream holds
 * a reference, so the file must outlive it.
 */
#include "engine/stream/image_stream.h"

namespace sundrel {
namespace {

class PlainFileStream : public ImageStream {
  public:
    explicit PlainFileStream(InputFile& source) : source_(source) {}
    std::int64_t length() const override { return source_.size(); }
    bool next(std::span<std::uint8_t> out) override {
        if (!source_.read_at(position_, out)) {
            return false;
        }
        // The position moves only after a successful read, so a failed read leaves it unchanged.
        position_ += static_cast<std::int64_t>(out.size());
        return true;
    }

  private:
    InputFile& source_;
    std::int64_t position_ = 0;
};

}  // namespace

std::unique_ptr<ImageStream> plain_file_stream(InputFile& source) {
    return std::make_unique<PlainFileStream>(source);
}

}  // namespace sundrel
