/*
 * Turns a split's key parameters and its chunk-seal fields into manifest text and back. Writing
 * joins the hex salt and the decimal limits. Parsing walks a string_view from front to back with
 * take and take_number. It refuses any other layout, any trailing text and any limits outside the
 * interactive-to-sensitive range.
 */
#include "engine/password/key_parameters.h"

#include <algorithm>
#include <charconv>

#include "foundation/hex_text.h"

namespace sundrel {

namespace {

// Removes `prefix` from the front of `text`; false when it isn't there.
bool take(std::string_view& text, std::string_view prefix) {
    if (!text.starts_with(prefix)) {
        return false;
    }
    text.remove_prefix(prefix.size());
    return true;
}

// Plain decimal digits up to the next ',' or the end: no sign, no spaces, no leading zero.
std::optional<std::uint64_t> take_number(std::string_view& text) {
    // min covers find returning npos when no ',' follows. For example, "2,memlimit=..." gives end
    // 1 and digits "2"; a lone "4" at the end also gives end 1.
    const std::size_t end = std::min(text.find(','), text.size());
    const std::string_view digits = text.substr(0, end);
    // A leading zero is refused so that each number has one spelling: "04" fails here. A lone "0"
    // passes here, but the range check in the caller then rejects it.
    if (digits.empty() || (digits.size() > 1 && digits[0] == '0')) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [rest, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars reports values above 2^64-1 as errors. rest must reach the end, since a non-digit
    // such as the 'x' in "2x" stops the scan early.
    if (error != std::errc() || rest != digits.data() + digits.size()) {
        return std::nullopt;
    }
    // The digits are consumed only on success; on failure text is left untouched.
    text.remove_prefix(end);
    return value;
}

}  // namespace

std::string key_parameters_text(const KeyParameters& parameters) {
    std::string text = "salt=" + hex_text(parameters.salt);
    text += ",opslimit=" + std::to_string(parameters.opslimit);
    text += ",memlimit=" + std::to_string(parameters.memlimit);
    return text;
}

std::optional<KeyParameters> parse_key_parameters(std::string_view text) {
    KeyParameters parameters;
    // Two hex digits per salt byte: 16 bytes give 32 digits, cut off before decoding. The text
    // right after them must be ",opslimit=".
    const std::size_t salt_digits = parameters.salt.size() * 2;
    if (!take(text, "salt=") || text.size() < salt_digits) {
        return std::nullopt;
    }
    const auto salt = bytes_of_hex(text.substr(0, salt_digits));
    if (!salt) {
        return std::nullopt;
    }
    std::copy(salt->begin(), salt->end(), parameters.salt.begin());
    text.remove_prefix(salt_digits);
    if (!take(text, ",opslimit=")) {
        return std::nullopt;
    }
    const auto opslimit = take_number(text);
    if (!opslimit || !take(text, ",memlimit=")) {
        return std::nullopt;
    }
    const auto memlimit = take_number(text);
    // Anything after the memlimit digits, such as a further key, rejects the whole text.
    if (!memlimit || !text.empty()) {
        return std::nullopt;
    }
    // These are the same bounds PasswordKey::derive checks, so parsed parameters are never ones
    // derive would refuse.
    if (*opslimit < interactive_opslimit || *opslimit > sensitive_opslimit ||
        *memlimit < interactive_memlimit || *memlimit > sensitive_memlimit) {
        return std::nullopt;
    }
    parameters.opslimit = *opslimit;
    parameters.memlimit = *memlimit;
    return parameters;
}

std::string_view chunk_cipher_name(AeadKind cipher) {
    // Every value other than aes_256_gcm is named ChaCha20-Poly1305.
    return cipher == AeadKind::aes_256_gcm ? "AES-256-GCM" : "ChaCha20-Poly1305";
}

std::optional<AeadKind> parse_chunk_cipher(std::string_view name) {
    // Matching goes through chunk_cipher_name, so the names written and the names read come from
    // one place; the comparison is exact and case-sensitive.
    for (const AeadKind cipher : {AeadKind::aes_256_gcm, AeadKind::chacha20_poly1305}) {
        if (name == chunk_cipher_name(cipher)) {
            return cipher;
        }
    }
    return std::nullopt;
}

std::string chunk_nonce_text(const ChunkSeal& seal) {
    return hex_text(seal.nonce);
}

std::optional<std::array<std::uint8_t, 16>> parse_chunk_nonce(std::string_view text) {
    std::array<std::uint8_t, 16> nonce{};
    const auto bytes = bytes_of_hex(text);
    // The hex must decode to exactly 16 bytes (32 digits); shorter or longer text is refused, not
    // padded or cut.
    if (!bytes || bytes->size() != nonce.size()) {
        return std::nullopt;
    }
    std::copy(bytes->begin(), bytes->end(), nonce.begin());
    return nonce;
}

}  // namespace sundrel
