#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/digest.h"
#include "engine/manifest/piece_manifest.h"

namespace sundrel {

// Keys of the check data, in the manifest's section.
inline constexpr std::string_view whole_size_key = "完整文件大小";
inline constexpr std::string_view whole_hash_key = "完整文件校验";
inline constexpr std::string_view piece_size_key_prefix = "文件大小";
inline constexpr std::string_view piece_hash_key_prefix = "文件校验";

std::string piece_size_key(std::int64_t n);
std::string piece_hash_key(std::int64_t n);

// Size and hash (lower-case hex) of one file. The whole file's hash is SHA-256, 64
// digits. A piece's or recovery piece's is XXH3-128, 32 digits, in sets split since it
// took over, and SHA-256 in sets split before; piece_hasher_for tells them apart.
struct FileCheck {
    std::int64_t size = 0;
    std::string hash;
    friend bool operator==(const FileCheck&, const FileCheck&) = default;
};

// What a split records so that a merge can tell its pieces and its result apart from
// anything else: the rebuilt plain file and every piece as written to disk.
struct CheckData {
    FileCheck whole;
    std::vector<FileCheck> pieces;  // piece n at n - 1
};

// The whole file's record, and piece n's: each only when both its keys are there and
// well formed. A set of many pieces has them read one at a time, not held as a list.
std::optional<FileCheck> read_whole_check(const PieceManifest& manifest);
std::optional<FileCheck> read_piece_check(const PieceManifest& manifest, std::int64_t n);

// The check data of a manifest with `count` pieces; nothing unless every key is there
// and well formed (a manifest with only some of them counts as one without).
std::optional<CheckData> read_check_data(const PieceManifest& manifest, std::int32_t count);

// The size text of a check key: decimal digits only, at most 18 of them.
std::optional<std::int64_t> parse_check_size(std::string_view text);

// True for 64 lower-case hex digits: a whole file's SHA-256.
bool is_hash_text(std::string_view text);

// True for a piece's or recovery piece's recorded hash: 32 lower-case hex digits
// (XXH3-128) or 64 (SHA-256).
bool is_piece_hash_text(std::string_view text);

// The kinds of a piece's or recovery piece's recorded hash.
inline constexpr DigestKind piece_hash_kinds[] = {DigestKind::xxh128, DigestKind::sha256};

// A hasher of the kind a piece's `recorded` hash was made with, told by its length:
// XXH3-128 for 32 digits, else SHA-256 (which matches no value of another length).
std::unique_ptr<Digest> piece_hasher_for(std::string_view recorded);

}  // namespace sundrel
