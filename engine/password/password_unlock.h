#pragma once

#include <optional>
#include <string>

#include "engine/base/prompter.h"
#include "engine/password/password_manifest.h"
#include "engine/password/password_stream.h"

namespace sundrel {

// A wrong password is asked for again this many times in all, where the prompter can ask.
inline constexpr int password_attempts = 3;

// Asks for the password of a password split and checks it against the manifest's check
// value before any piece is read. Null with the message to show when no password came,
// or none that fits.
std::optional<PasswordKey> unlock_password(Prompter& prompter, const PasswordLock& lock,
                                           std::string& refusal);

}  // namespace sundrel
