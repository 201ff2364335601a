/*
 * Parses check files written by other tools into CheckLine records of name, digest kind,
 * lower-case hex and optional size. check_format_of picks a format from the file name, and
 * parse_check_file sends the text to the matching parser. Every parser splits the text with
 * lines_of and trim, and normalises the digits with lower_case_hex. A single bad line makes the
 * whole parse fail.
 */
#include "engine/manifest/check_file.h"

#include <algorithm>
#include <cctype>

#include "foundation/hex_text.h"
#include "foundation/path_parts.h"

namespace sundrel {
namespace {

// Passing each byte as unsigned char keeps std::tolower defined for bytes above 127. Those bytes
// are returned unchanged.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// A recorded value's hex digits, of either case, in the lower case of the hashes they
// are compared with; nothing for any other text.
std::optional<std::string> lower_case_hex(std::string_view text) {
    // The digits are turned into bytes and back, not lowered in place. This rejects whatever
    // bytes_of_hex rejects and leaves lower-case digits only, so "DEADbeef" becomes "deadbeef".
    const auto bytes = bytes_of_hex(text, HexReading::any_case);
    if (!bytes) {
        return std::nullopt;
    }
    return hex_text(*bytes);
}

// Only spaces and tabs count as blanks. An all-blank line gives an empty view.
std::string_view trim(std::string_view text) {
    const auto begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) {
        return {};
    }
    const auto end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

// Lines without their CR LF or LF ends.
std::vector<std::string_view> lines_of(std::string_view text) {
    // A final newline adds no empty line, but inner empty lines are kept. For example, "a\n\nb\n"
    // gives "a", "" and "b".
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    return lines;
}

std::optional<std::vector<CheckLine>> parse_sfv(std::string_view text) {
    std::vector<CheckLine> lines;
    for (const std::string_view raw : lines_of(text)) {
        const std::string_view line = trim(raw);
        if (line.empty() || line.starts_with(';')) {
            continue;
        }
        // The last blank splits the line, so names containing spaces survive. For example, "my
        // file.bin 1A2B3C4D" gives the name "my file.bin" and the CRC "1a2b3c4d".
        const auto blank = line.find_last_of(" \t");
        if (blank == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view digits = line.substr(blank + 1);
        const auto crc = lower_case_hex(digits);
        const std::string_view name = trim(line.substr(0, blank));
        // The length test comes on top of the hex test, so only exactly eight digits, one CRC-32,
        // are accepted.
        if (digits.size() != 8 || !crc || name.empty()) {
            return std::nullopt;
        }
        lines.push_back({std::string(name), DigestKind::crc32, *crc, std::nullopt});
    }
    return lines;
}

// A name written with coreutils' escapes (a line starting with "\"): \\ and \n.
std::optional<std::string> unescaped(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '\\') {
            out.push_back(name[i]);
            continue;
        }
        if (++i == name.size()) {
            return std::nullopt;
        }
        if (name[i] == '\\') {
            out.push_back('\\');
        } else if (name[i] == 'n') {
            out.push_back('\n');
        } else if (name[i] == 'r') {
            out.push_back('\r');
        } else {
            return std::nullopt;
        }
    }
    return out;
}

// "HASH  name" or "HASH *name" (text or binary), or the tag form "SHA256 (name) = HASH".
std::optional<CheckLine> parse_sum_line(std::string_view line) {
    // The leading backslash marks an escaped name. Unescaping waits until the hash and the name
    // have both been validated.
    bool escaped = false;
    if (line.starts_with('\\')) {
        escaped = true;
        line.remove_prefix(1);
    }
    std::string name;
    std::string_view hex;
    // rfind takes the last ") = ", so a name that itself contains ") = " stays whole. The tag form
    // applies only when the text before " (" is exactly one of the four tags. Any other line falls
    // through to the two-column form.
    const auto open = line.find(" (");
    const auto close = line.rfind(") = ");
    const std::string_view tag = line.substr(0, open);
    if (open != std::string_view::npos && close != std::string_view::npos && close > open &&
        (tag == "MD5" || tag == "SHA1" || tag == "SHA256" || tag == "SHA512")) {
        name = std::string(line.substr(open + 2, close - open - 2));
        hex = line.substr(close + 4);
    } else {
        // The first space ends the hash, and the next character must be a space or "*". The name
        // starts two characters after the hash, so any further leading spaces stay part of the
        // name.
        const auto blank = line.find(' ');
        if (blank == std::string_view::npos || blank + 2 > line.size() ||
            (line[blank + 1] != ' ' && line[blank + 1] != '*')) {
            return std::nullopt;
        }
        hex = line.substr(0, blank);
        name = std::string(line.substr(blank + 2));
    }
    // The kind comes only from the number of digits, matched against sum_file_kinds.
    const auto kind = hash_kind_of_length(hex.size(), sum_file_kinds);
    const auto digits = lower_case_hex(hex);
    if (!kind || !digits || name.empty()) {
        return std::nullopt;
    }
    if (escaped) {
        auto plain = unescaped(name);
        if (!plain) {
            return std::nullopt;
        }
        name = std::move(*plain);
    }
    return CheckLine{std::move(name), *kind, *digits, std::nullopt};
}

std::optional<std::vector<CheckLine>> parse_sums(std::string_view text) {
    std::vector<CheckLine> lines;
    for (const std::string_view line : lines_of(text)) {
        // A line is a comment only when "#" is its very first character. Blank lines are skipped,
        // and the untrimmed line is what gets parsed.
        if (trim(line).empty() || line.starts_with('#')) {
            continue;
        }
        auto parsed = parse_sum_line(line);
        if (!parsed) {
            return std::nullopt;
        }
        lines.push_back(std::move(*parsed));
    }
    return lines;
}

// key=value lines; the keys in any case, others ignored.
std::optional<std::vector<CheckLine>> parse_crc(std::string_view text) {
    // A later value for the same key overwrites an earlier one. Lines starting with "[" are
    // skipped, and a line without "=" fails the whole file.
    std::optional<std::string> name;
    std::optional<std::string> crc;
    std::optional<std::int64_t> size;
    for (const std::string_view raw : lines_of(text)) {
        const std::string_view line = trim(raw);
        if (line.empty() || line.starts_with('[')) {
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string key = lower(trim(line.substr(0, equals)));
        const std::string_view value = trim(line.substr(equals + 1));
        if (key == "filename") {
            name = std::string(value);
        } else if (key == "crc32") {
            crc = lower_case_hex(value);
            if (value.size() != 8 || !crc) {
                return std::nullopt;
            }
        } else if (key == "size") {
            // The same 18-digit limit keeps std::stoll within range.
            if (value.empty() || value.size() > 18 ||
                !std::all_of(value.begin(), value.end(),
                             [](unsigned char c) { return std::isdigit(c) != 0; })) {
                return std::nullopt;
            }
            size = std::stoll(std::string(value));
        }
    }
    // The size is optional, but a non-empty name and a CRC are both required.
    if (!name || name->empty() || !crc) {
        return std::nullopt;
    }
    return std::vector<CheckLine>{{std::move(*name), DigestKind::crc32, std::move(*crc), size}};
}

}  // namespace

std::optional<CheckFormat> check_format_of(std::string_view file_name) {
    // Whole names are compared exactly, while extensions are lowered first. So "DATA.SFV" is read
    // as SFV, but "md5sums" matches no format.
    if (file_name == "MD5SUMS" || file_name == "SHA1SUMS" || file_name == "SHA256SUMS" ||
        file_name == "SHA512SUMS") {
        return CheckFormat::sums;
    }
    const std::string extension = lower(extension_of(file_name));
    if (extension == ".sfv") {
        return CheckFormat::sfv;
    }
    if (extension == ".md5" || extension == ".sha1" || extension == ".sha256" ||
        extension == ".sha512") {
        return CheckFormat::sums;
    }
    if (extension == ".crc") {
        return CheckFormat::crc;
    }
    return std::nullopt;
}

std::optional<std::vector<CheckLine>> parse_check_file(CheckFormat format, std::string_view text) {
    // The switch covers every CheckFormat value. The final return is reached only for a value
    // outside the enum.
    switch (format) {
        case CheckFormat::sfv:
            return parse_sfv(text);
        case CheckFormat::sums:
            return parse_sums(text);
        case CheckFormat::crc:
            return parse_crc(text);
    }
    return std::nullopt;
}

}  // namespace sundrel
