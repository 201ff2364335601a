#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace sundrel {

// DES in electronic codebook mode, the one place that uses the cipher library. Weak
// keys are legal: a password may fold to one, and it must still encipher. Since ECB
// treats each 8-byte block alone, long runs are shared out between two threads.
class DesEcb {
  public:
    explicit DesEcb(const std::array<std::uint8_t, 8>& key);
    ~DesEcb();
    DesEcb(DesEcb&&) noexcept;
    DesEcb& operator=(DesEcb&&) noexcept;

    // `in` and `out` have the same size, a multiple of 8; `out` may be `in` itself but
    // may not overlap it otherwise.
    void encrypt(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) const;
    void decrypt(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) const;

  private:
    struct Schedule;
    std::unique_ptr<Schedule> schedule_;
};

}  // namespace sundrel
