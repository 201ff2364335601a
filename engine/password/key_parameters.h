#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/evp_aead.h"

namespace sundrel {

// What turns a password into the key of one password split: Argon2id's salt and limits,
// recorded in the manifest so the merge derives the same key.
struct KeyParameters {
    std::array<std::uint8_t, 16> salt{};
    std::uint64_t opslimit = 0;
    std::uint64_t memlimit = 0;  // bytes
    bool operator==(const KeyParameters&) const = default;
};

// Argon2id's interactive and sensitive limits. Below the first a guess costs too little;
// above the second a manifest from someone else could make the merge take minutes and
// gigabytes before the password is even checked.
inline constexpr std::uint64_t interactive_opslimit = 2;
inline constexpr std::uint64_t interactive_memlimit = std::uint64_t{64} << 20;
inline constexpr std::uint64_t sensitive_opslimit = 4;
inline constexpr std::uint64_t sensitive_memlimit = std::uint64_t{1} << 30;

// "salt=<32 lower-case hex digits>,opslimit=<decimal>,memlimit=<decimal>".
std::string key_parameters_text(const KeyParameters& parameters);

// The parameters of that text; nullopt for any other text and for limits outside
// [interactive, sensitive].
std::optional<KeyParameters> parse_key_parameters(std::string_view text);

// How the chunks of a set of the sealed-chunks form are sealed: the cipher, and bytes drawn
// at random for the set, which give its chunks a key and nonces of their own even where
// a password and salt are used again.
struct ChunkSeal {
    AeadKind cipher = AeadKind::chacha20_poly1305;
    std::array<std::uint8_t, 16> nonce{};
    bool operator==(const ChunkSeal&) const = default;
};

// The value of "加密方式" for a set of that form: the cipher's name.
std::string_view chunk_cipher_name(AeadKind cipher);
// The cipher of such a name; nullopt for any other text (the chained stream's included).
std::optional<AeadKind> parse_chunk_cipher(std::string_view name);
// The value of "分块随机数": the set's random bytes in 32 lower-case hex digits.
std::string chunk_nonce_text(const ChunkSeal& seal);
std::optional<std::array<std::uint8_t, 16>> parse_chunk_nonce(std::string_view text);

}  // namespace sundrel
