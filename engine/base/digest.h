#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sundrel {

// The checksums other tools write beside a set of pieces, and XXH3-128, the check of
// each piece a split of this program writes.
enum class DigestKind { crc32, md5, sha1, sha256, sha512, xxh128 };

// A running checksum; the library behind each kind lives in a file of its own.
class Digest {
  public:
    virtual ~Digest() = default;
    virtual void update(std::span<const std::uint8_t> bytes) = 0;
    // Lower-case hex digits (8 for CRC32, as .sfv files write them big-endian).
    virtual std::string finish_hex() = 0;
};

std::unique_ptr<Digest> make_digest(DigestKind kind);

// The number of hex digits of a kind's value.
std::size_t digest_hex_digits(DigestKind kind);

// The kind among `kinds` whose value has this many hex digits; nothing for other
// lengths. Where a recorded value doesn't name its kind, its length tells it, among the
// kinds that record may hold.
std::optional<DigestKind> hash_kind_of_length(std::size_t hex_digits,
                                              std::span<const DigestKind> kinds);

// The kinds of the coreutils *sum files, which leave the kind to the length.
inline constexpr DigestKind sum_file_kinds[] = {DigestKind::md5, DigestKind::sha1,
                                                DigestKind::sha256, DigestKind::sha512};

std::string_view digest_name(DigestKind kind);

}  // namespace sundrel
