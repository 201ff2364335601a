#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/base/digest.h"

struct evp_md_st;
struct evp_md_ctx_st;
struct evp_mac_ctx_st;

namespace sundrel {

// One running OpenSSL EVP digest: the one place hashing is set up with OpenSSL, which
// uses the CPU's SHA instructions. MD5, SHA-1, SHA-256 and SHA-512; not CRC32.
class EvpHasher {
  public:
    explicit EvpHasher(DigestKind kind);
    ~EvpHasher();
    EvpHasher(EvpHasher&& other) noexcept;
    EvpHasher& operator=(EvpHasher&& other) noexcept;
    EvpHasher(const EvpHasher&) = delete;
    EvpHasher& operator=(const EvpHasher&) = delete;

    // Reads `bytes` (announced as read to ThreadSanitizer: OpenSSL's assembly is not
    // instrumented).
    void update(std::span<const std::uint8_t> bytes);
    // The digest in lower-case hex; the hasher starts afresh afterwards.
    std::string finish_hex();

  private:
    void start();

    const evp_md_st* algorithm_;
    evp_md_ctx_st* context_ = nullptr;
};

// HMAC-SHA-256 under a key, with the SHA instructions: a keyed hash as fast as SHA-256
// itself. OpenSSL keeps its own copy of the key's pads and wipes them when the context is
// freed.
class HmacSha256 final : public Digest {
  public:
    explicit HmacSha256(std::span<const std::uint8_t> key);
    ~HmacSha256() override;
    HmacSha256(HmacSha256&& other) noexcept;
    HmacSha256& operator=(HmacSha256&& other) noexcept;
    HmacSha256(const HmacSha256&) = delete;
    HmacSha256& operator=(const HmacSha256&) = delete;

    void update(std::span<const std::uint8_t> bytes) override;
    // 64 lower-case hex digits; the hash starts afresh under the same key afterwards.
    std::string finish_hex() override;

  private:
    evp_mac_ctx_st* context_ = nullptr;
};

// A Digest over EvpHasher, for the checksum files of other tools.
std::unique_ptr<Digest> make_evp_digest(DigestKind kind);

}  // namespace sundrel
