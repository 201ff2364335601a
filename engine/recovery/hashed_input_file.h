#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/base/digest.h"
#include "engine/base/file_system.h"

namespace sundrel {

// A file read through for its bytes that checks itself against its recorded hash on the
// way: reads that continue where the last one ended are hashed, so a file read once
// from start to end is known intact or damaged without a read of its own.
class HashedInputFile final : public InputFile {
  public:
    enum class Verdict { pending, intact, damaged };

    HashedInputFile(std::unique_ptr<InputFile> file, std::string recorded_hash);

    std::int64_t size() const override { return file_->size(); }
    std::uint32_t permissions() const override { return file_->permissions(); }
    bool read_at(std::int64_t offset, std::span<std::uint8_t> out) override;

    // pending until every byte passed in order; a read error makes it damaged.
    Verdict verdict() const { return verdict_; }

  private:
    void settle_if_whole();

    std::unique_ptr<InputFile> file_;
    std::string recorded_hash_;
    std::unique_ptr<Digest> hasher_;
    std::int64_t hashed_ = 0;
    Verdict verdict_ = Verdict::pending;
};

}  // namespace sundrel
