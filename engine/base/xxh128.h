#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/base/digest.h"

namespace sundrel {

// XXH3-128 through libxxhash: the check of each piece and recovery piece a split writes.
// It finds accidents (a bad disk, a cut copy) at memory speed; the whole file's SHA-256
// is what stands against deliberate changes.
class Xxh128 final : public Digest {
  public:
    Xxh128();
    ~Xxh128() override;
    Xxh128(Xxh128&&) noexcept;
    Xxh128& operator=(Xxh128&&) noexcept;

    void update(std::span<const std::uint8_t> bytes) override;
    // The digest as 32 lower-case hex digits, as `xxh128sum` prints it; the hasher
    // starts afresh afterwards.
    std::string finish_hex() override;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// The digest of `bytes` in one call.
std::string xxh128_hex(std::span<const std::uint8_t> bytes);

}  // namespace sundrel
