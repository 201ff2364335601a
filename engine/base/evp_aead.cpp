/*
 * Seals and opens single messages with AES-256-GCM or ChaCha20-Poly1305 through OpenSSL's EVP.
 * EvpAead holds only the cipher kind and a copy of the key. Each seal or open builds a fresh
 * context keyed with the nonce, feeds the associated data, then the message, then finishes with
 * the tag. Wrong key or nonce sizes and lengths above INT_MAX throw. A tag that doesn't match
 * makes open() return false.
 */
#include "engine/base/evp_aead.h"

#include <openssl/evp.h>

#if defined(__aarch64__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

#include <climits>
#include <memory>
#include <new>
#include <stdexcept>

#include "foundation/thread_sanitizer.h"

namespace sundrel {
namespace {

// Every kind but AES-256-GCM gets ChaCha20-Poly1305.
const EVP_CIPHER* cipher_of(AeadKind kind) {
    return kind == AeadKind::aes_256_gcm ? EVP_aes_256_gcm() : EVP_chacha20_poly1305();
}

struct ContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextFree>;

// A context keyed for one message, sealing or opening.
Context keyed_context(AeadKind kind, const SecretBytes& key, std::span<const std::uint8_t> nonce,
                      bool sealing) {
    if (nonce.size() != aead_nonce_size) {
        throw std::invalid_argument("AEAD nonce of the wrong size");
    }
    Context context(EVP_CIPHER_CTX_new());
    if (!context) {
        throw std::bad_alloc();
    }
    // Both ciphers take a 12-byte nonce by default.
    if (EVP_CipherInit_ex(context.get(), cipher_of(kind), nullptr, key.data(), nonce.data(),
                          sealing ? 1 : 0) != 1) {
        // A refused setup is reported as a failure to allocate, as seal documents.
        throw std::bad_alloc();
    }
    return context;
}

int length_of(std::size_t size) {
    // OpenSSL takes lengths as int, so longer spans throw rather than being cut short.
    if (size > static_cast<std::size_t>(INT_MAX)) {
        throw std::length_error("AEAD message too long");
    }
    return static_cast<int>(size);
}

// The associated data, then `in` into `out`; false when OpenSSL refuses.
bool cipher_update(EVP_CIPHER_CTX* context, std::span<const std::uint8_t> associated,
                   std::span<const std::uint8_t> in, std::uint8_t* out) {
    int written = 0;
    // A null output pointer makes OpenSSL take these bytes as associated data, which is
    // authenticated but not enciphered.
    if (!associated.empty() && EVP_CipherUpdate(context, nullptr, &written, associated.data(),
                                                length_of(associated.size())) != 1) {
        return false;
    }
    // An empty message skips the update; the tag still covers the associated data.
    return in.empty() ||
           EVP_CipherUpdate(context, out, &written, in.data(), length_of(in.size())) == 1;
}

}  // namespace

bool cpu_has_aes_instructions() {
#if defined(__x86_64__) || defined(__i386__)
    // On x86, both AES and PCLMUL are needed, matching the two instruction sets GCM leans on.
    return __builtin_cpu_supports("aes") && __builtin_cpu_supports("pclmul");
#elif defined(__aarch64__)
    const unsigned long capabilities = getauxval(AT_HWCAP);
    return (capabilities & HWCAP_AES) != 0 && (capabilities & HWCAP_PMULL) != 0;
#else
    // Other architectures are never reported as having them.
    return false;
#endif
}

EvpAead::EvpAead(AeadKind kind, std::span<const std::uint8_t> key)
    : kind_(kind), key_(SecretBytes::copy_of(key)) {
    // The key is copied first and checked afterwards; any size but 32 bytes throws.
    if (key.size() != aead_key_size) {
        throw std::invalid_argument("AEAD key of the wrong size");
    }
}

void EvpAead::seal(std::span<const std::uint8_t> nonce, std::span<const std::uint8_t> associated,
                   std::span<const std::uint8_t> plain, std::span<std::uint8_t> sealed) const {
    // For example, 100 plain bytes need exactly 116 sealed bytes: 100 of ciphertext, then 16 of
    // tag.
    if (sealed.size() != plain.size() + aead_tag_size) {
        throw std::invalid_argument("AEAD output of the wrong size");
    }
    // OpenSSL's assembly is not instrumented, so its reads and writes are announced to
    // ThreadSanitizer by hand.
    announce_read(associated);
    announce_read(plain);
    announce_write(sealed);
    const Context context = keyed_context(kind_, key_, nonce, true);
    int written = 0;
    // Final writes at the end of the ciphertext, and the tag is then fetched into the 16 bytes
    // after it.
    if (!cipher_update(context.get(), associated, plain, sealed.data()) ||
        EVP_CipherFinal_ex(context.get(), sealed.data() + plain.size(), &written) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_GET_TAG, static_cast<int>(aead_tag_size),
                            sealed.data() + plain.size()) != 1) {
        throw std::bad_alloc();
    }
}

bool EvpAead::open(std::span<const std::uint8_t> nonce, std::span<const std::uint8_t> associated,
                   std::span<const std::uint8_t> sealed, std::span<std::uint8_t> plain) const {
    // A sealed span shorter than a tag, or a plain span of the wrong size, is refused without
    // throwing: 10 sealed bytes give false.
    if (sealed.size() < aead_tag_size || plain.size() != sealed.size() - aead_tag_size) {
        return false;
    }
    announce_read(associated);
    announce_read(sealed);
    announce_write(plain);
    const Context context = keyed_context(kind_, key_, nonce, false);
    // OpenSSL takes the expected tag through a non-const pointer but only reads it.
    auto* tag = const_cast<std::uint8_t*>(sealed.data() + plain.size());
    int written = 0;
    // The expected tag must be set before the final step, which is where OpenSSL compares it and
    // fails on a mismatch.
    return cipher_update(context.get(), associated, sealed.first(plain.size()), plain.data()) &&
           EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_TAG,
                               static_cast<int>(aead_tag_size), tag) == 1 &&
           EVP_CipherFinal_ex(context.get(), plain.data() + plain.size(), &written) == 1;
}

}  // namespace sundrel
