#include "engine/password/password_manifest.h"

namespace sundrel {
namespace {

// The keys of a set of the chained stream: "完整文件校验方式" absent (BLAKE2b) or HMAC-SHA256.
std::optional<PasswordLock> chained_stream_lock(const KeyParameters& parameters, std::string check,
                                                const std::string& file_check,
                                                const std::string& nonce) {
    if (!nonce.empty() || (!file_check.empty() && file_check != hmac_sha256_check_name)) {
        return std::nullopt;
    }
    // Without the key the set is of the first form. Deleting the line doesn't switch the
    // check off: the BLAKE2b value won't match an HMAC the split recorded.
    return PasswordLock{parameters, std::move(check),
                        file_check.empty() ? KeyedCheck::blake2b : KeyedCheck::hmac_sha256,
                        std::nullopt};
}

// The keys of a set of the sealed-chunks form: its cipher, its random bytes and the
// tags' hash, each as a split writes them.
std::optional<PasswordLock> sealed_chunks_lock(const KeyParameters& parameters, std::string check,
                                               AeadKind cipher, const std::string& file_check,
                                               const std::string& nonce) {
    const auto nonce_bytes = parse_chunk_nonce(nonce);
    if (file_check != chunk_tags_check_name || !nonce_bytes) {
        return std::nullopt;
    }
    return PasswordLock{parameters, std::move(check), KeyedCheck::chunk_tags,
                        ChunkSeal{cipher, *nonce_bytes}};
}

}  // namespace

PasswordLockRead read_password_lock(const PieceManifest& manifest) {
    const std::string method = manifest.value(cipher_method_key);
    const std::string parameters_text = manifest.value(key_parameters_key);
    std::string check = manifest.value(password_check_key);
    const std::string file_check = manifest.value(file_check_method_key);
    const std::string nonce = manifest.value(chunk_nonce_key);
    if (method.empty() && parameters_text.empty() && check.empty() && file_check.empty() &&
        nonce.empty()) {
        return {};
    }
    const auto parameters = parse_key_parameters(parameters_text);
    if (!parameters || !is_check_text(check)) {
        return {false, std::nullopt};
    }
    std::optional<PasswordLock> lock;
    if (method == password_cipher_name) {
        lock = chained_stream_lock(*parameters, std::move(check), file_check, nonce);
    } else if (const auto cipher = parse_chunk_cipher(method)) {
        lock = sealed_chunks_lock(*parameters, std::move(check), *cipher, file_check, nonce);
    }
    return {lock.has_value(), std::move(lock)};
}

bool write_password_lock(ManifestWriter& manifest, const KeyParameters& parameters,
                         const PasswordKey& key) {
    const auto& chunks = key.chunks();
    const bool keys_written =
        manifest.add_value(cipher_method_key,
                           chunks ? chunk_cipher_name(chunks->cipher) : password_cipher_name) &&
        manifest.add_value(key_parameters_key, key_parameters_text(parameters)) &&
        manifest.add_value(password_check_key, key.check_text());
    if (!keys_written) {
        return false;
    }
    if (chunks) {
        return manifest.add_value(file_check_method_key, chunk_tags_check_name) &&
               manifest.add_value(chunk_nonce_key, chunk_nonce_text(*chunks));
    }
    return key.file_check() == KeyedCheck::blake2b ||
           manifest.add_value(file_check_method_key, hmac_sha256_check_name);
}

}  // namespace sundrel
