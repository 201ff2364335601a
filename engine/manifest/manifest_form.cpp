/*
 * Decides whether a manifest carries any check data by testing, key by key, whether its decoded
 * value is non-empty. A key that is present but holds an empty value counts as absent.
 */
#include "engine/manifest/manifest_form.h"

#include "engine/manifest/check_data.h"
#include "engine/manifest/password_keys.h"
#include "engine/manifest/recovery_keys.h"

namespace sundrel {
namespace {

bool holds(const PieceManifest& manifest, std::string_view key) {
    return !manifest.value(key).empty();
}

}  // namespace

bool holds_check_keys(const PieceManifest& manifest, std::int32_t count) {
    if (holds(manifest, whole_size_key) || holds(manifest, whole_hash_key) ||
        holds(manifest, recovery_keys::count) || holds(manifest, cipher_method_key) ||
        holds(manifest, key_parameters_key) || holds(manifest, password_check_key)) {
        return true;
    }
    // Recovery piece 1's keys, for a manifest whose count was deleted.
    for (const char* prefix :
         {recovery_keys::path_prefix, recovery_keys::size_prefix, recovery_keys::hash_prefix}) {
        if (holds(manifest, std::string(prefix) + "1")) {
            return true;
        }
    }
    // Piece keys are tried only for n from 1 to count, so with a count of 0 or less none are
    // tried. With count 3, a hash kept only under piece 5's key goes unseen.
    for (std::int32_t n = 1; n <= count; ++n) {
        if (holds(manifest, piece_size_key(n)) || holds(manifest, piece_hash_key(n))) {
            return true;
        }
    }
    return false;
}

}  // namespace sundrel
