#include "engine/password/password_manifest.h"

namespace sundrel {

PasswordLockRead read_password_lock(const PieceManifest& manifest) {
    const std::string method = manifest.value(cipher_method_key);
    const std::string parameters_text = manifest.value(key_parameters_key);
    std::string check = manifest.value(password_check_key);
    if (method.empty() && parameters_text.empty() && check.empty()) {
        return {};
    }
    const auto parameters = parse_key_parameters(parameters_text);
    if (method != password_cipher_name || !parameters || !is_check_text(check)) {
        return {false, std::nullopt};
    }
    return {true, PasswordLock{*parameters, std::move(check)}};
}

bool write_password_lock(ManifestWriter& manifest, const KeyParameters& parameters,
                         const PasswordKey& key) {
    return manifest.add_value(cipher_method_key, password_cipher_name) &&
           manifest.add_value(key_parameters_key, key_parameters_text(parameters)) &&
           manifest.add_value(password_check_key, key.check_text());
}

}  // namespace sundrel
