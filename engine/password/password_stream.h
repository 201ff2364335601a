#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/base/digest.h"
#include "engine/base/evp_digest.h"
#include "engine/base/secret_bytes.h"
#include "engine/password/key_parameters.h"
#include "foundation/byte_buffer.h"

namespace sundrel {

// Password encryption of a whole file: a key from the password by Argon2id, and, in the
// sets split before the sealed-chunks form (chunk_sealer.h), the file as one
// authenticated XChaCha20-Poly1305 stream (libsodium's secretstream), so a changed,
// missing, reordered or appended byte is found. Such sets keep merging. Every call into
// libsodium lives here.

// The value of "加密方式".
inline constexpr std::string_view password_cipher_name = "XChaCha20-Poly1305";

// How "完整文件校验" of a password split is keyed. Sets written before "完整文件校验方式"
// existed hash with BLAKE2b; new ones with HMAC-SHA-256, which the SHA instructions make
// nearly three times as fast (Poly1305 already authenticates every chunk of the stream).
// A set of the sealed-chunks form hashes the chunks' tags instead (chunk_tags): they
// authenticate every byte of the file in order already, so the plain file isn't hashed
// again.
enum class KeyedCheck { blake2b, hmac_sha256, chunk_tags };
// The value of "完整文件校验方式" for KeyedCheck::hmac_sha256; a manifest without the key
// is of KeyedCheck::blake2b.
inline constexpr std::string_view hmac_sha256_check_name = "HMAC-SHA256";
// The same for KeyedCheck::chunk_tags: HMAC-SHA-256 of the chunks' tags in order.
inline constexpr std::string_view chunk_tags_check_name = "HMAC-SHA256-TAGS";

// A random salt with the interactive limits: the parameters of a new password split.
KeyParameters new_key_parameters();
// Fresh random bytes and the faster cipher on this CPU: how a new split seals its chunks.
ChunkSeal new_chunk_seal();

// The keys of one password split, derived from the password; the password itself isn't
// kept. Read-only after derive(), so threads may share one.
class PasswordKey {
  public:
    // Argon2id of the password under `parameters` (its memory is released on return).
    // nullopt when Argon2id can't get its memory or the limits are out of range.
    // `file_check` is how the set's plain file is hashed under the key; `chunks` is how
    // its chunks are sealed, for a set of the sealed-chunks form (whose file check is
    // KeyedCheck::chunk_tags), and nothing for the chained stream.
    static std::optional<PasswordKey> derive(const SecretBytes& password,
                                             const KeyParameters& parameters,
                                             KeyedCheck file_check = KeyedCheck::hmac_sha256,
                                             const std::optional<ChunkSeal>& chunks = {});

    // The value of "密码校验": 64 lower-case hex digits that tell a wrong password apart
    // from damaged pieces without reading any piece.
    std::string check_text() const;
    // Whether `text` is the check value of this key (time independent of the bytes).
    // False for a malformed text too; is_check_text() tells that case apart.
    bool matches(std::string_view text) const;
    KeyedCheck file_check() const { return file_check_; }
    const std::optional<ChunkSeal>& chunks() const { return chunks_; }

  private:
    friend class KeyedFileHash;
    friend class StreamEncryptor;
    friend class StreamDecryptor;
    friend class ChunkSealer;
    PasswordKey(SecretBytes keys, KeyedCheck file_check, std::optional<ChunkSeal> chunks)
        : keys_(std::move(keys)), file_check_(file_check), chunks_(chunks) {}
    // Stream key, check key, file-hash key, and the chunk key of a sealed-chunks set;
    // 32 bytes each.
    SecretBytes keys_;
    KeyedCheck file_check_;
    std::optional<ChunkSeal> chunks_;
};

// Whether `text` has the form of a check value or a keyed file hash: 64 lower-case hex digits.
bool is_check_text(std::string_view text);

// The value of "完整文件校验" for a password split: a hash under a key of its own (as the
// key's file_check() says) of the plain file, or of a sealed-chunks set's tags in order,
// so the manifest doesn't let anyone confirm a guess of the content.
class KeyedFileHash final : public Digest {
  public:
    explicit KeyedFileHash(const PasswordKey& key);
    KeyedFileHash(KeyedFileHash&&) noexcept = default;
    KeyedFileHash& operator=(KeyedFileHash&&) noexcept = default;

    void update(std::span<const std::uint8_t> bytes) override;
    // 64 lower-case hex digits; the hasher starts afresh afterwards.
    std::string finish_hex() override;

  private:
    SecretBytes key_;
    SecretBytes state_;                 // BLAKE2b's
    std::unique_ptr<HmacSha256> hmac_;  // or HMAC-SHA-256
};

// Plain bytes per chunk of the stream. Each chunk adds stream_chunk_overhead bytes; the
// stream starts with a header of stream_header_size bytes.
inline constexpr std::size_t stream_chunk_size = 64 * 1024;
inline constexpr std::size_t stream_chunk_overhead = 17;
inline constexpr std::size_t stream_header_size = 24;

// The length of the stream of a plain file of `plain_length` >= 0 bytes: the header, the
// file, and the overhead of ceil(F / chunk) chunks, at least one (an empty file is one
// empty final chunk). Strictly increasing, so a length tells the file size apart.
std::int64_t password_stream_length(std::int64_t plain_length);

// Plain bytes in, stream out, fed in blocks of any size. Appends to `out`: with
// out.capacity() >= out.size() + output_bound(block size) nothing is allocated per block.
class StreamEncryptor {
  public:
    explicit StreamEncryptor(const PasswordKey& key);

    void update(std::span<const std::uint8_t> plain, ByteBuffer& out);
    // Ends the stream with its final chunk; the encryptor takes nothing more.
    void finish(ByteBuffer& out);
    static std::size_t output_bound(std::size_t plain_size);

  private:
    void start(ByteBuffer& out);
    void push(std::span<const std::uint8_t> chunk, bool last, ByteBuffer& out);
    SecretBytes state_;
    std::array<std::uint8_t, stream_header_size> header_{};
    ByteBuffer pending_;  // plain bytes not yet in a chunk, at most one chunk
    bool started_ = false;
    bool finished_ = false;
};

// Stream in, plain bytes out, fed in blocks of any size (e.g. piece by piece). Returns
// false, once and for good, when a chunk fails authentication (a changed, cut, moved or
// foreign byte, or the wrong key), when bytes follow the final chunk, and from finish()
// when the stream ends before its final chunk. The bytes appended before a failure came
// from chunks that passed authentication, but the file they belong to is not the one split.
class StreamDecryptor {
  public:
    explicit StreamDecryptor(const PasswordKey& key);

    [[nodiscard]] bool update(std::span<const std::uint8_t> stream, ByteBuffer& out);
    [[nodiscard]] bool finish(ByteBuffer& out);
    static std::size_t output_bound(std::size_t stream_size);

  private:
    bool pull(std::span<const std::uint8_t> chunk, ByteBuffer& out);
    SecretBytes key_;
    SecretBytes state_;
    ByteBuffer pending_;  // stream bytes not yet pulled: part of the header or of a chunk
    bool started_ = false;
    bool finished_ = false;
    bool failed_ = false;
};

}  // namespace sundrel
