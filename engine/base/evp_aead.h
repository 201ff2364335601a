#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/base/secret_bytes.h"

namespace sundrel {

// The authenticated ciphers taken from OpenSSL's EVP, which run on the CPU's vector and
// AES instructions: the one place they are set up.
enum class AeadKind { chacha20_poly1305, aes_256_gcm };

inline constexpr std::size_t aead_key_size = 32;
inline constexpr std::size_t aead_nonce_size = 12;
inline constexpr std::size_t aead_tag_size = 16;

// Whether the CPU has the AES and carry-less multiply instructions, on which AES-256-GCM
// outruns ChaCha20-Poly1305 (without them it is several times slower).
bool cpu_has_aes_instructions();

// One key of one cipher. Every call sets up a context of its own, so threads may seal and
// open with one EvpAead at once.
class EvpAead {
  public:
    EvpAead(AeadKind kind, std::span<const std::uint8_t> key);

    // `plain` into `sealed`, which has aead_tag_size bytes more: the ciphertext, then
    // the tag. `sealed` may begin where `plain` does. Throws std::bad_alloc when OpenSSL
    // has no memory.
    void seal(std::span<const std::uint8_t> nonce, std::span<const std::uint8_t> associated,
              std::span<const std::uint8_t> plain, std::span<std::uint8_t> sealed) const;
    // The reverse into `plain` (aead_tag_size bytes fewer, which may begin where
    // `sealed` does); false when the tag doesn't authenticate the bytes, the nonce and the
    // associated data under this key. What `plain` holds after a false is to be dropped.
    [[nodiscard]] bool open(std::span<const std::uint8_t> nonce,
                            std::span<const std::uint8_t> associated,
                            std::span<const std::uint8_t> sealed,
                            std::span<std::uint8_t> plain) const;

  private:
    AeadKind kind_;
    SecretBytes key_;
};

}  // namespace sundrel
