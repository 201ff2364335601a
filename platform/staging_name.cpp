/*
 * Builds and recognises the names of staging files. staging_prefix keeps the target's last path
 * component, cut to fit, and all three public functions start from that same prefix: the template
 * appends six "X", the random maker appends six characters from the 62-character set, and
 * is_staging_name requires exactly six such characters after it. A name made by either maker for a
 * target therefore always passes is_staging_name for that target.
 */
#include "platform/staging_name.h"

#include <sys/random.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace sundrel {

namespace {

constexpr std::size_t name_max = 255;
constexpr std::string_view marker = ".sundrel-";
constexpr std::size_t random_length = 6;
// What mkstemp() fills in.
constexpr std::string_view letters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// "." + name + ".sundrel-", before the six letters.
std::string staging_prefix(std::string_view target) {
    const auto slash = target.rfind('/');
    std::string name(slash == std::string_view::npos ? target : target.substr(slash + 1));
    // The name gets 255 - 1 (the leading dot) - 9 (".sundrel-") - 6 = 239 bytes. A 300-byte name
    // is cut to 239, and the whole staging name comes to exactly 255.
    const std::size_t room = name_max - 1 - marker.size() - random_length;
    if (name.size() > room) {
        name.resize(room);
        // Not inside a UTF-8 character: drop its continuation bytes, then its lead.
        while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80) {
            name.pop_back();
        }
        // Once the continuation bytes are gone, a last byte with its high bit set is the lead of a
        // multi-byte character, so it goes too. A last byte that is ASCII stays.
        if (!name.empty() && (static_cast<unsigned char>(name.back()) & 0x80) != 0) {
            name.pop_back();
        }
    }
    return "." + name + std::string(marker);
}

}  // namespace

std::string staging_name_template(std::string_view target) {
    return staging_prefix(target) + std::string(random_length, 'X');
}

std::string random_staging_name(std::string_view target) {
    std::uint8_t bytes[random_length];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // Names only need to differ from those already there; a clash is retried.
        auto seed =
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        for (std::uint8_t& byte : bytes) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            byte = static_cast<std::uint8_t>(seed >> 56);
        }
    }
    std::string name = staging_prefix(target);
    for (const std::uint8_t byte : bytes) {
        // byte % 62 picks the character, so 3, 65 and 127 all give 'D'.
        name += letters[byte % letters.size()];
    }
    return name;
}

bool is_staging_name(std::string_view entry, std::string_view target) {
    const std::string prefix = staging_prefix(target);
    // The length is tested first, so the prefix comparison only runs on entries long enough to
    // hold the prefix.
    if (entry.size() != prefix.size() + random_length || entry.substr(0, prefix.size()) != prefix) {
        return false;
    }
    return std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(prefix.size()), entry.end(),
                       [](char c) { return letters.find(c) != std::string_view::npos; });
}

}  // namespace sundrel
