#pragma once

#include <cstdint>

#include "engine/manifest/piece_manifest.h"

namespace sundrel {

// True when the manifest holds any key of check data: the whole file's size or hash, a
// piece's size or hash (pieces 1 to `count`), a key of recovery pieces or of a password.
// Such a manifest must hold every key its form needs; only one with none of them is
// read as a manifest without check data, so deleting a key never switches a check off.
bool holds_check_keys(const PieceManifest& manifest, std::int32_t count);

}  // namespace sundrel
