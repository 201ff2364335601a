/*
 * Writes merged bytes straight to the output file and counts them; their SHA-256 is taken here,
 * or, when the reader hashes the same bytes on its own thread, left to that digest and read from
 * it at the end.
 */
#include "engine/stream/target_sink.h"

#include "engine/base/sha256.h"

namespace sundrel {
namespace {

class PlainTarget : public TargetSink {
  public:
    PlainTarget(OutputFile& out, Sha256* hashed_by_reader)
        : out_(out), hashed_by_reader_(hashed_by_reader) {}
    bool accept(std::span<const std::uint8_t> bytes) override {
        // With a reader's digest the target's own hasher is never fed, so each byte is hashed by
        // one digest only.
        if (hashed_by_reader_ == nullptr) {
            hasher_.update(bytes);
        }
        size_ += static_cast<std::int64_t>(bytes.size());
        return out_.write(bytes);
    }
    bool finish() override { return true; }
    std::int64_t plain_size() const override { return size_; }
    std::string plain_hash() override {
        return hashed_by_reader_ != nullptr ? hashed_by_reader_->finish_hex()
                                            : hasher_.finish_hex();
    }

  private:
    OutputFile& out_;
    Sha256* hashed_by_reader_;
    Sha256 hasher_;
    std::int64_t size_ = 0;
};

}  // namespace

std::unique_ptr<TargetSink> plain_target(OutputFile& out, Sha256* hashed_by_reader) {
    return std::make_unique<PlainTarget>(out, hashed_by_reader);
}

}  // namespace sundrel
