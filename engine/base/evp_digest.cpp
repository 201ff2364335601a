/*
 * Builds OpenSSL EVP hashing for the engine. EvpHasher owns one digest context for MD5, SHA-1,
 * SHA-256 or SHA-512. EvpDigest adapts it to the Digest interface used for other tools' checksum
 * files. HmacSha256 owns a MAC context keyed once at construction. Both finish_hex methods return
 * lower-case hex and reset the context, so one object can hash message after message.
 */
#include "engine/base/evp_digest.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <array>
#include <new>
#include <stdexcept>
#include <utility>

#include "foundation/hex_text.h"
#include "foundation/thread_sanitizer.h"

namespace sundrel {
namespace {

const EVP_MD* algorithm_of(DigestKind kind) {
    switch (kind) {
        case DigestKind::md5:
            return EVP_md5();
        case DigestKind::sha1:
            return EVP_sha1();
        case DigestKind::sha256:
            return EVP_sha256();
        case DigestKind::sha512:
            return EVP_sha512();
        case DigestKind::crc32:
        case DigestKind::xxh128:
            break;
    }
    // CRC32 and XXH3-128 have no EVP algorithm here and fall through to this throw.
    throw std::invalid_argument("no EVP digest for this kind");
}

class EvpDigest : public Digest {
  public:
    explicit EvpDigest(DigestKind kind) : hasher_(kind) {}
    void update(std::span<const std::uint8_t> bytes) override { hasher_.update(bytes); }
    std::string finish_hex() override { return hasher_.finish_hex(); }

  private:
    EvpHasher hasher_;
};

}  // namespace

EvpHasher::EvpHasher(DigestKind kind) : algorithm_(algorithm_of(kind)) {
    context_ = EVP_MD_CTX_new();
    if (context_ == nullptr) {
        throw std::bad_alloc();
    }
    // Starting at once means update may be called straight after construction.
    start();
}

EvpHasher::~EvpHasher() {
    EVP_MD_CTX_free(context_);
}

EvpHasher::EvpHasher(EvpHasher&& other) noexcept
    : algorithm_(other.algorithm_), context_(std::exchange(other.context_, nullptr)) {}

EvpHasher& EvpHasher::operator=(EvpHasher&& other) noexcept {
    // Moving into itself would otherwise free the context it is about to keep.
    if (this != &other) {
        EVP_MD_CTX_free(context_);
        algorithm_ = other.algorithm_;
        context_ = std::exchange(other.context_, nullptr);
    }
    return *this;
}

void EvpHasher::update(std::span<const std::uint8_t> bytes) {
    // Empty spans are skipped, so a zero-byte update never reaches OpenSSL.
    if (!bytes.empty()) {
        announce_read(bytes);
        EVP_DigestUpdate(context_, bytes.data(), bytes.size());
    }
}

std::string EvpHasher::finish_hex() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    // OpenSSL sets `length` to the algorithm's size: 32 bytes for SHA-256, which gives 64 hex
    // digits.
    EVP_DigestFinal_ex(context_, digest.data(), &length);
    std::string hex = hex_text(std::span(digest.data(), length));
    // Restarting after the result makes the hasher reusable for the next message.
    start();
    return hex;
}

void EvpHasher::start() {
    if (EVP_DigestInit_ex(context_, algorithm_, nullptr) != 1) {
        throw std::runtime_error("digest unavailable");
    }
}

HmacSha256::HmacSha256(std::span<const std::uint8_t> key) {
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr);
    if (mac == nullptr) {
        throw std::runtime_error("HMAC unavailable");
    }
    context_ = EVP_MAC_CTX_new(mac);
    EVP_MAC_free(mac);  // the context holds its own reference
    if (context_ == nullptr) {
        throw std::bad_alloc();
    }
    // The name sits in a writable array because OSSL_PARAM_construct_utf8_string takes a non-const
    // pointer; the 0 size lets OpenSSL take the string's own length.
    char digest_name[] = OSSL_DIGEST_NAME_SHA2_256;
    const OSSL_PARAM parameters[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest_name, 0),
        OSSL_PARAM_construct_end()};
    if (EVP_MAC_init(context_, key.data(), key.size(), parameters) != 1) {
        // The destructor doesn't run when the constructor throws, so the context is freed here.
        EVP_MAC_CTX_free(context_);
        throw std::runtime_error("HMAC-SHA-256 unavailable");
    }
}

HmacSha256::~HmacSha256() {
    EVP_MAC_CTX_free(context_);
}

HmacSha256::HmacSha256(HmacSha256&& other) noexcept
    : context_(std::exchange(other.context_, nullptr)) {}

HmacSha256& HmacSha256::operator=(HmacSha256&& other) noexcept {
    if (this != &other) {
        EVP_MAC_CTX_free(context_);
        context_ = std::exchange(other.context_, nullptr);
    }
    return *this;
}

void HmacSha256::update(std::span<const std::uint8_t> bytes) {
    if (!bytes.empty()) {
        announce_read(bytes);
        EVP_MAC_update(context_, bytes.data(), bytes.size());
    }
}

std::string HmacSha256::finish_hex() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    std::size_t length = 0;
    // For SHA-256, OpenSSL sets `length` to 32 bytes.
    EVP_MAC_final(context_, digest.data(), &length, digest.size());
    std::string hex = hex_text(std::span(digest.data(), length));
    // No key: the one given at the start is used again.
    if (EVP_MAC_init(context_, nullptr, 0, nullptr) != 1) {
        throw std::runtime_error("HMAC-SHA-256 unavailable");
    }
    return hex;
}

std::unique_ptr<Digest> make_evp_digest(DigestKind kind) {
    // Throws std::invalid_argument for CRC32 and XXH3-128, through algorithm_of.
    return std::make_unique<EvpDigest>(kind);
}

}  // namespace sundrel
