/*
 * Maps each DigestKind to the code that computes it, to the length of its hex value and to its
 * printed name.
 */
#include "engine/base/digest.h"

#include "engine/base/crc32_digest.h"
#include "engine/base/evp_digest.h"
#include "engine/base/xxh128.h"

namespace sundrel {

std::unique_ptr<Digest> make_digest(DigestKind kind) {
    switch (kind) {
        case DigestKind::crc32:
            return make_crc32_digest();
        case DigestKind::xxh128:
            return std::make_unique<Xxh128>();
        // MD5, SHA-1, SHA-256 and SHA-512 go to OpenSSL's EVP.
        default:
            return make_evp_digest(kind);
    }
}

std::size_t digest_hex_digits(DigestKind kind) {
    switch (kind) {
        case DigestKind::crc32:
            return 8;
        case DigestKind::md5:
        case DigestKind::xxh128:
            return 32;
        case DigestKind::sha1:
            return 40;
        case DigestKind::sha256:
            return 64;
        case DigestKind::sha512:
            return 128;
    }
    // Reached only for a value outside the enumerators.
    return 0;
}

std::optional<DigestKind> hash_kind_of_length(std::size_t hex_digits,
                                              std::span<const DigestKind> kinds) {
    // The first kind of that length in `kinds` wins: MD5 and XXH3-128 both have 32 digits, so the
    // order decides between them; over sum_file_kinds, 64 digits gives SHA-256.
    for (const DigestKind kind : kinds) {
        if (digest_hex_digits(kind) == hex_digits) {
            return kind;
        }
    }
    return std::nullopt;
}

std::string_view digest_name(DigestKind kind) {
    switch (kind) {
        case DigestKind::crc32:
            return "CRC32";
        case DigestKind::md5:
            return "MD5";
        case DigestKind::sha1:
            return "SHA-1";
        case DigestKind::sha256:
            return "SHA-256";
        case DigestKind::sha512:
            return "SHA-512";
        case DigestKind::xxh128:
            return "XXH3-128";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

}  // namespace sundrel
