#include "engine/password/password_manifest.h"

namespace sundrel {

PasswordLockRead read_password_lock(const PieceManifest& manifest) {
    const std::string method = manifest.value(cipher_method_key);
    const std::string parameters_text = manifest.value(key_parameters_key);
    std::string check = manifest.value(password_check_key);
    const std::string file_check = manifest.value(file_check_method_key);
    if (method.empty() && parameters_text.empty() && check.empty() && file_check.empty()) {
        return {};
    }
    const auto parameters = parse_key_parameters(parameters_text);
    if (method != password_cipher_name || !parameters || !is_check_text(check) ||
        (!file_check.empty() && file_check != hmac_sha256_check_name)) {
        return {false, std::nullopt};
    }
    // Without the key the set is of the first form. Deleting the line doesn't switch the
    // check off: the BLAKE2b value won't match an HMAC the split recorded.
    return {true, PasswordLock{*parameters, std::move(check),
                               file_check.empty() ? KeyedCheck::blake2b : KeyedCheck::hmac_sha256}};
}

bool write_password_lock(ManifestWriter& manifest, const KeyParameters& parameters,
                         const PasswordKey& key) {
    return manifest.add_value(cipher_method_key, password_cipher_name) &&
           manifest.add_value(key_parameters_key, key_parameters_text(parameters)) &&
           manifest.add_value(password_check_key, key.check_text()) &&
           (key.file_check() == KeyedCheck::blake2b ||
            manifest.add_value(file_check_method_key, hmac_sha256_check_name));
}

}  // namespace sundrel
