#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/base/digest.h"
#include "engine/base/evp_aead.h"
#include "engine/password/password_stream.h"
#include "foundation/byte_buffer.h"

namespace sundrel {

// The image of a password split in the sealed-chunks form: the plain file in chunks of
// sealed_chunk_size bytes, each sealed on its own (so on any core) with the set's
// cipher and chunk key. The last chunk holds what is left after the full ones: fewer
// bytes, none for a file of whole chunks; so a full chunk is never the last, and
// where the last one lies follows from the image alone. Each chunk is its ciphertext
// followed by a tag of sealed_chunk_overhead bytes.
//
// A chunk's nonce is the set's first 4 random bytes and its index (64 bits, big-endian);
// its associated data the index, whether it is the last chunk (one byte, 1 or 0) and the
// count of plain bytes up to its end (64 bits, big-endian), which for the last chunk is
// the file's length. A chunk dropped, repeated, moved, cut off at a chunk boundary or
// marked last elsewhere fails its tag, as does any changed byte.
inline constexpr std::size_t sealed_chunk_size = std::size_t{1} << 20;
inline constexpr std::size_t sealed_chunk_overhead = aead_tag_size;
inline constexpr std::size_t sealed_chunk_bytes = sealed_chunk_size + sealed_chunk_overhead;

// The image's length for a plain file of `plain_length` >= 0 bytes: the file and a tag
// for each of floor(F / chunk) + 1 chunks. Strictly increasing, so a length tells the
// file size apart.
std::int64_t password_image_length(std::int64_t plain_length);

// Seals and opens the chunks of one set under a key derived for the sealed-chunks form
// (key.chunks() set). Threads may share one.
class ChunkSealer {
  public:
    explicit ChunkSealer(const PasswordKey& key);

    // Chunk `index` of the file (`plain`: a whole chunk, or fewer bytes for the last)
    // into `sealed`, sealed_chunk_overhead bytes longer; it may begin where `plain` does.
    void seal(std::uint64_t index, bool last, std::span<const std::uint8_t> plain,
              std::span<std::uint8_t> sealed) const;
    // The reverse; false when the chunk isn't chunk `index` (the last or not, as `last`
    // says) of this set, whole and unchanged.
    [[nodiscard]] bool open(std::uint64_t index, bool last, std::span<const std::uint8_t> sealed,
                            std::span<std::uint8_t> plain) const;

  private:
    std::array<std::uint8_t, aead_nonce_size> nonce_of(std::uint64_t index) const;

    EvpAead aead_;
    std::array<std::uint8_t, 4> prefix_{};
};

// The tag of one sealed chunk: its last bytes, which "完整文件校验" hashes in order.
std::span<const std::uint8_t> tag_of_chunk(std::span<const std::uint8_t> sealed_chunk);

// "完整文件校验" of a sealed-chunks set from its plain file, for telling that a file on
// disk is the set's own: the file sealed again, and its tags hashed in order as the
// split hashed them.
class SealedFileHash final : public Digest {
  public:
    explicit SealedFileHash(const PasswordKey& key);

    void update(std::span<const std::uint8_t> bytes) override;
    // The tags' keyed hash; the hash starts afresh afterwards.
    std::string finish_hex() override;

  private:
    void seal_pending(bool last);

    ChunkSealer sealer_;
    KeyedFileHash tags_;
    ByteBuffer pending_;  // plain bytes of the chunk not yet sealed
    ByteBuffer sealed_;
    std::uint64_t index_ = 0;
};

}  // namespace sundrel
