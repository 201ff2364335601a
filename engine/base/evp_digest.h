#pragma once

#include <memory>

#include "engine/base/digest.h"

namespace sundrel {

// MD5, SHA-1, SHA-256 and SHA-512 through OpenSSL's EVP. Not for CRC32.
std::unique_ptr<Digest> make_evp_digest(DigestKind kind);

}  // namespace sundrel
