#include "engine/base/evp_digest.h"

#include <openssl/evp.h>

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
            break;
    }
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
    start();
}

EvpHasher::~EvpHasher() {
    EVP_MD_CTX_free(context_);
}

EvpHasher::EvpHasher(EvpHasher&& other) noexcept
    : algorithm_(other.algorithm_), context_(std::exchange(other.context_, nullptr)) {}

EvpHasher& EvpHasher::operator=(EvpHasher&& other) noexcept {
    if (this != &other) {
        EVP_MD_CTX_free(context_);
        algorithm_ = other.algorithm_;
        context_ = std::exchange(other.context_, nullptr);
    }
    return *this;
}

void EvpHasher::update(std::span<const std::uint8_t> bytes) {
    if (!bytes.empty()) {
        announce_read(bytes);
        EVP_DigestUpdate(context_, bytes.data(), bytes.size());
    }
}

std::string EvpHasher::finish_hex() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_, digest.data(), &length);
    std::string hex = hex_text(std::span(digest.data(), length));
    start();
    return hex;
}

void EvpHasher::start() {
    if (EVP_DigestInit_ex(context_, algorithm_, nullptr) != 1) {
        throw std::runtime_error("digest unavailable");
    }
}

std::unique_ptr<Digest> make_evp_digest(DigestKind kind) {
    return std::make_unique<EvpDigest>(kind);
}

}  // namespace sundrel
