#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/base/file_system.h"
#include "engine/base/xxh128.h"
#include "engine/recovery/recovery_stripes.h"

namespace sundrel {

// The XXH3-128 of each piece's bytes as the coding read them, stripe after stripe, to
// hold against the pieces' hashes as written: recovery pieces coded from a second read
// of the source are proven to cover the pieces only where both reads gave the same
// bytes. The zeros that pad a short piece's stripe are coded, not hashed.
//
// add() runs on the one worker that codes; matches() once it is done.
class PieceReadHashes {
  public:
    explicit PieceReadHashes(std::span<const std::unique_ptr<InputFile>> pieces);

    // Hashes each piece's bytes in `view`, read at `offset` of every piece; the stripes
    // come in order of their offsets.
    void add(const StripeView& view, std::int64_t offset);

    // Whether the bytes read are those hashed as `written`, one hash a piece in order.
    // Takes the digests: asked once.
    bool matches(std::span<const std::string> written);

  private:
    std::vector<std::int64_t> sizes_;
    std::vector<Xxh128> hashers_;
};

}  // namespace sundrel
