#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/base/digest.h"

struct evp_md_st;
struct evp_md_ctx_st;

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

// A Digest over EvpHasher, for the checksum files of other tools.
std::unique_ptr<Digest> make_evp_digest(DigestKind kind);

}  // namespace sundrel
