/*
 * Reads the size-and-hash records a split leaves in a manifest and builds the numbered keys they
 * sit under. Each record goes through read_check, which asks the manifest for one size key and one
 * hash key and keeps the pair only when both parse. read_check_data stops at the first piece that
 * fails, so a manifest with part of its records yields nothing at all.
 */
#include "engine/manifest/check_data.h"

#include <utility>

#include "foundation/hex_text.h"
#include "foundation/number_text.h"

namespace sundrel {

std::string piece_size_key(std::int64_t n) {
    return std::string(piece_size_key_prefix) + number_text(n);
}

std::string piece_hash_key(std::int64_t n) {
    return std::string(piece_hash_key_prefix) + number_text(n);
}

// Eighteen digits keep the value at most 999999999999999999, below the int64 maximum, so value *
// 10 + digit cannot overflow. For example, "0042" gives 42, while "", "-1" or "4 2" give nothing.
std::optional<std::int64_t> parse_check_size(std::string_view text) {
    if (text.empty() || text.size() > 18) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

bool is_hash_text(std::string_view text) {
    return text.size() == digest_hex_digits(DigestKind::sha256) && is_hex_text(text);
}

bool is_piece_hash_text(std::string_view text) {
    return hash_kind_of_length(text.size(), piece_hash_kinds) && is_hex_text(text);
}

// The digit count alone picks the hasher. Thirty-two digits pick XXH3-128, and any other length,
// malformed or not, falls back to SHA-256.
std::unique_ptr<Digest> piece_hasher_for(std::string_view recorded) {
    return make_digest(
        hash_kind_of_length(recorded.size(), piece_hash_kinds).value_or(DigestKind::sha256));
}

namespace {

std::optional<FileCheck> read_check(const PieceManifest& manifest, std::string_view size_key,
                                    std::string_view hash_key,
                                    bool (*well_formed)(std::string_view)) {
    const auto size = parse_check_size(manifest.value(size_key));
    std::string hash = manifest.value(hash_key);
    if (!size || !well_formed(hash)) {
        return std::nullopt;
    }
    return FileCheck{*size, std::move(hash)};
}

}  // namespace

std::optional<FileCheck> read_whole_check(const PieceManifest& manifest) {
    return read_check(manifest, whole_size_key, whole_hash_key, is_hash_text);
}

std::optional<FileCheck> read_piece_check(const PieceManifest& manifest, std::int64_t n) {
    return read_check(manifest, piece_size_key(n), piece_hash_key(n), is_piece_hash_text);
}

// A count of zero or less yields nothing rather than a record with no pieces. Pieces are read from
// 1 to count, so piece n lands at index n - 1.
std::optional<CheckData> read_check_data(const PieceManifest& manifest, std::int32_t count) {
    if (count <= 0) {
        return std::nullopt;
    }
    CheckData data;
    const auto whole = read_whole_check(manifest);
    if (!whole) {
        return std::nullopt;
    }
    data.whole = *whole;
    for (std::int32_t n = 1; n <= count; ++n) {
        auto piece = read_piece_check(manifest, n);
        if (!piece) {
            return std::nullopt;
        }
        data.pieces.push_back(std::move(*piece));
    }
    return data;
}

}  // namespace sundrel
