/*
 * Asks for the password up to password_attempts times, derives a key from each answer under the
 * lock's parameters, and returns the first key whose check value matches the manifest's. An empty
 * answer or a failed derivation ends the asking at once.
 */
#include "engine/password/password_unlock.h"

#include "engine/base/messages.h"

namespace sundrel {

std::optional<PasswordKey> unlock_password(Prompter& prompter, const PasswordLock& lock,
                                           std::string& refusal) {
    for (int attempt = 0; attempt < password_attempts; ++attempt) {
        const SecretBytes password =
            prompter.ask_password(attempt == 0 ? PasswordAsk::password : PasswordAsk::again);
        if (password.empty()) {
            // An empty first answer means no password was given; after a wrong answer it counts as
            // the wrong password.
            refusal = attempt == 0 ? messages::password_needed : messages::password_wrong;
            return std::nullopt;
        }
        auto key = PasswordKey::derive(password, lock.parameters, lock.file_check, lock.chunks);
        if (!key) {
            refusal = messages::password_key_failed;
            return std::nullopt;
        }
        if (key->matches(lock.check)) {
            return key;
        }
    }
    refusal = messages::password_wrong;
    return std::nullopt;
}

}  // namespace sundrel
