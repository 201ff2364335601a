#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/digest.h"

namespace sundrel {

// The formats other tools write check data in.
enum class CheckFormat {
    sfv,   // "name CRC32" per line, ";" comments
    sums,  // coreutils md5sum/sha1sum/sha256sum/sha512sum lines (also the BSD tag form)
    crc,   // filename=, size=, crc32= of one file, beside numbered volumes
};

// The format a file's name says it holds: .sfv, .md5, .sha1, .sha256, .sha512, .crc,
// or MD5SUMS, SHA1SUMS, SHA256SUMS, SHA512SUMS.
std::optional<CheckFormat> check_format_of(std::string_view file_name);

// What one line says of one file, named as the line names it.
struct CheckLine {
    std::string name;
    DigestKind kind = DigestKind::sha256;
    std::string hex;  // lower case
    std::optional<std::int64_t> size;
};

// The lines of a check file; nothing when a line isn't of the format (the file is then
// ignored as a whole, not half read).
std::optional<std::vector<CheckLine>> parse_check_file(CheckFormat format, std::string_view text);

}  // namespace sundrel
