#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/base/file_system.h"
#include "engine/base/sha256.h"

namespace sundrel {

// Receives the joined pieces of a merge in order and writes the rebuilt file (the
// rooms that decipher or decrypt add their own forms); measures what it writes.
class TargetSink {
  public:
    virtual ~TargetSink() = default;
    // False when the output can't be written. Bytes that don't decipher are taken and
    // dropped, so the pieces can still be checked to the end.
    virtual bool accept(std::span<const std::uint8_t> bytes) = 0;
    // After the last piece: false when the output can't be written.
    virtual bool finish() = 0;
    // True when the joined pieces are not a valid enciphered image.
    virtual bool undecipherable() const { return false; }
    // Size and SHA-256 of the plain bytes written.
    virtual std::int64_t plain_size() const = 0;
    virtual std::string plain_hash() = 0;
};

// `hashed_by_reader` (when given) is the digest the reader feeds with the same bytes on
// its own thread: the target then writes them only, and its hash is that digest's.
std::unique_ptr<TargetSink> plain_target(OutputFile& out, Sha256* hashed_by_reader = nullptr);

}  // namespace sundrel
