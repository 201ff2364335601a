#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/base/digest.h"

namespace sundrel {

// SHA-256 through OpenSSL's EVP, which uses the CPU's SHA instructions.
class Sha256 final : public Digest {
  public:
    Sha256();
    ~Sha256() override;
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;

    void update(std::span<const std::uint8_t> bytes) override;
    // The digest as 64 lower-case hex digits; the hasher starts afresh afterwards.
    std::string finish_hex() override;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// The digest of `bytes` in one call.
std::string sha256_hex(std::span<const std::uint8_t> bytes);

}  // namespace sundrel
