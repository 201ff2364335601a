#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/manifest/password_keys.h"
#include "engine/manifest/piece_manifest.h"
#include "engine/password/key_parameters.h"
#include "engine/password/password_stream.h"

namespace sundrel {

// What a merge needs to tell a password right or wrong before it reads any piece.
struct PasswordLock {
    KeyParameters parameters;
    std::string check;  // the value of "密码校验"
    KeyedCheck file_check = KeyedCheck::blake2b;
    std::optional<ChunkSeal> chunks;  // for a set of the sealed-chunks form
};

// The password keys of a manifest. `readable` is false when any of them is there but not
// as a password split writes it (an unknown method, parameters out of range, a malformed
// check value, one key without the others, an unknown way of keying the file's hash, a
// form's key in a set of the other form); `lock` is empty for a manifest without them.
struct PasswordLockRead {
    bool readable = true;
    std::optional<PasswordLock> lock;
};
PasswordLockRead read_password_lock(const PieceManifest& manifest);

// Writes the password keys for a split under `parameters` with `key`.
bool write_password_lock(ManifestWriter& manifest, const KeyParameters& parameters,
                         const PasswordKey& key);

}  // namespace sundrel
