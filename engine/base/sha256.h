#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/base/digest.h"
#include "engine/base/evp_digest.h"

namespace sundrel {

// SHA-256, the hash of the manifest's whole-file check (and of older sets' pieces).
class Sha256 final : public Digest {
  public:
    Sha256() : hasher_(DigestKind::sha256) {}

    void update(std::span<const std::uint8_t> bytes) override { hasher_.update(bytes); }
    // The digest as 64 lower-case hex digits; the hasher starts afresh afterwards.
    std::string finish_hex() override { return hasher_.finish_hex(); }

  private:
    EvpHasher hasher_;
};

// The digest of `bytes` in one call.
std::string sha256_hex(std::span<const std::uint8_t> bytes);

}  // namespace sundrel
