#include "engine/base/evp_digest.h"

#include <openssl/evp.h>

#include <array>
#include <new>
#include <stdexcept>

#include "foundation/hex_text.h"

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
    explicit EvpDigest(DigestKind kind) : algorithm_(algorithm_of(kind)) {
        context_ = EVP_MD_CTX_new();
        if (context_ == nullptr) {
            throw std::bad_alloc();
        }
        start();
    }
    ~EvpDigest() override { EVP_MD_CTX_free(context_); }
    EvpDigest(const EvpDigest&) = delete;
    EvpDigest& operator=(const EvpDigest&) = delete;

    void update(std::span<const std::uint8_t> bytes) override {
        if (!bytes.empty()) {
            EVP_DigestUpdate(context_, bytes.data(), bytes.size());
        }
    }
    std::string finish_hex() override {
        std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
        unsigned int length = 0;
        EVP_DigestFinal_ex(context_, digest.data(), &length);
        std::string hex = hex_text(std::span(digest.data(), length));
        start();
        return hex;
    }

  private:
    void start() {
        if (EVP_DigestInit_ex(context_, algorithm_, nullptr) != 1) {
            throw std::runtime_error("digest unavailable");
        }
    }
    const EVP_MD* algorithm_;
    EVP_MD_CTX* context_ = nullptr;
};

}  // namespace

std::unique_ptr<Digest> make_evp_digest(DigestKind kind) {
    return std::make_unique<EvpDigest>(kind);
}

}  // namespace sundrel
