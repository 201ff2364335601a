#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace sundrel {

// SHA-256 through OpenSSL's EVP, which uses the CPU's SHA instructions.
class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;

    void update(std::span<const std::uint8_t> bytes);
    // The digest as 64 lower-case hex digits; the hasher starts afresh afterwards.
    std::string finish_hex();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// The digest of `bytes` in one call.
std::string sha256_hex(std::span<const std::uint8_t> bytes);

}  // namespace sundrel
