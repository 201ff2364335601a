/*
 * Turns a password into keys and uses them. Argon2id makes a master key, and libsodium's KDF
 * derives stream, check and file-hash subkeys from it. For sealed-chunks sets, a chunk key is
 * added: a hash of the set's random bytes under the stream key. The check value is a keyed hash of
 * a fixed text, compared in constant time. KeyedFileHash hashes plain bytes with keyed BLAKE2b or
 * HMAC-SHA256, as the key's file check says. StreamEncryptor and StreamDecryptor wrap the
 * XChaCha20-Poly1305 secretstream. They buffer bytes into whole chunks and mark the last chunk
 * FINAL, and each is fed in order before one finish.
 */
#include "engine/password/password_stream.h"

#include <sodium.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>
#include "foundation/hex_text.h"
#include "foundation/thread_sanitizer.h"

namespace sundrel {

// The header's limits and sizes are pinned to libsodium's own constants, so a manifest's ranges
// and the stream's lengths stay in step with the library.
static_assert(crypto_pwhash_SALTBYTES == sizeof(KeyParameters{}.salt));
static_assert(crypto_pwhash_OPSLIMIT_INTERACTIVE == interactive_opslimit);
static_assert(crypto_pwhash_MEMLIMIT_INTERACTIVE == interactive_memlimit);
static_assert(crypto_pwhash_OPSLIMIT_SENSITIVE == sensitive_opslimit);
static_assert(crypto_pwhash_MEMLIMIT_SENSITIVE == sensitive_memlimit);
static_assert(crypto_secretstream_xchacha20poly1305_ABYTES == stream_chunk_overhead);
static_assert(crypto_secretstream_xchacha20poly1305_HEADERBYTES == stream_header_size);

namespace {

using StreamState = crypto_secretstream_xchacha20poly1305_state;

// Every subkey is 32 bytes; the assertions show that the KDF, the secretstream and keyed BLAKE2b
// all accept that size.
constexpr std::size_t key_size = 32;
static_assert(crypto_kdf_KEYBYTES == key_size);
static_assert(crypto_secretstream_xchacha20poly1305_KEYBYTES == key_size);
static_assert(crypto_generichash_KEYBYTES >= key_size);

// Subkeys of the Argon2id output, by their place in PasswordKey's keys.
enum Subkey : std::size_t {
    stream_subkey = 0,
    check_subkey = 1,
    file_hash_subkey = 2,
    // The fourth slot exists only when a ChunkSeal is given; it holds bytes 96 to 127 of the keys.
    chunk_subkey = 3
};
// A KDF context is exactly crypto_kdf_CONTEXTBYTES (8) characters; the extra array byte holds the
// literal's terminator.
constexpr char kdf_context[crypto_kdf_CONTEXTBYTES + 1] = "SundrelP";
// What the check value hashes: any fixed text will do, but it may never change.
constexpr std::string_view check_text_input = "Sundrel password check";
// What the chunk key hashes before the set's random bytes: fixed for good as well.
constexpr std::string_view chunk_key_input = "Sundrel sealed chunks";
// Length of both the check value and the file-hash digest: 32 bytes, written as 64 hex digits.
constexpr std::size_t digest_size = 32;
// A full chunk as it appears in the stream: a plain chunk plus the secretstream's tag overhead.
constexpr std::size_t chunk_stream_size = stream_chunk_size + stream_chunk_overhead;

// Called before randomness or key derivation. sodium_init returns 1 when it has already run, which
// >= 0 accepts. On failure, every call throws.
void ensure_sodium() {
    // A function-local static: initialised once even when threads race here.
    static const bool ready = sodium_init() >= 0;
    if (!ready) {
        throw std::runtime_error("libsodium cannot start");
    }
}

// Slot `which` of the concatenated subkeys; for example, file_hash_subkey (2) gives bytes 64 to
// 95.
std::span<const std::uint8_t> subkey(const SecretBytes& keys, Subkey which) {
    return keys.bytes().subspan(which * key_size, key_size);
}

template <typename State>
State* state_in(SecretBytes& memory) {
    // Valid only on memory from state_memory<State>(), which sized it for State and checked its
    // alignment.
    return reinterpret_cast<State*>(memory.data());
}

// Room for a libsodium state in guarded memory, which starts on a page of its own and so
// is aligned for any state.
template <typename State>
SecretBytes state_memory() {
    SecretBytes memory(sizeof(State));
    memory.resize(sizeof(State));
    // Alignment is checked rather than assumed; a misaligned block is reported as an allocation
    // failure.
    if (reinterpret_cast<std::uintptr_t>(memory.data()) % alignof(State) != 0) {
        throw std::bad_alloc();
    }
    return memory;
}

// Appends `size` bytes to `out` and points at them.
std::uint8_t* grow(ByteBuffer& out, std::size_t size) {
    // The returned pointer is valid only until `out` is resized again, so callers write through it
    // at once.
    const std::size_t old_size = out.size();
    out.resize(old_size + size);
    return out.data() + old_size;
}

}  // namespace

// Key derivation.

KeyParameters new_key_parameters() {
    ensure_sodium();
    KeyParameters parameters;
    randombytes_buf(parameters.salt.data(), parameters.salt.size());
    // New parameters use the lowest limits the parser accepts, with a fresh random salt on each
    // call.
    parameters.opslimit = interactive_opslimit;
    parameters.memlimit = interactive_memlimit;
    return parameters;
}

ChunkSeal new_chunk_seal() {
    ensure_sodium();
    ChunkSeal seal;
    // AES-256-GCM where the CPU has AES instructions, otherwise ChaCha20-Poly1305. The manifest
    // records the cipher by name, so a merge opens chunks with the same one.
    seal.cipher = cpu_has_aes_instructions() ? AeadKind::aes_256_gcm : AeadKind::chacha20_poly1305;
    randombytes_buf(seal.nonce.data(), seal.nonce.size());
    return seal;
}

std::optional<PasswordKey> PasswordKey::derive(const SecretBytes& password,
                                               const KeyParameters& parameters,
                                               KeyedCheck file_check,
                                               const std::optional<ChunkSeal>& chunks) {
    ensure_sodium();
    // Checked again here, so out-of-range limits give nullopt before any Argon2id work is done.
    if (parameters.opslimit < interactive_opslimit || parameters.opslimit > sensitive_opslimit ||
        parameters.memlimit < interactive_memlimit || parameters.memlimit > sensitive_memlimit) {
        return std::nullopt;
    }
    SecretBytes master(key_size);
    master.resize(key_size);
    // An empty password still needs a valid pointer.
    static const char no_password = '\0';
    const char* password_text =
        password.empty() ? &no_password : reinterpret_cast<const char*>(password.data());
    // Returns nullopt when libsodium refuses, for example when it cannot get the memory. memlimit
    // fits size_t after the range check, being at most 1 GiB.
    if (crypto_pwhash(master.data(), master.size(), password_text, password.size(),
                      parameters.salt.data(), parameters.opslimit,
                      static_cast<std::size_t>(parameters.memlimit),
                      crypto_pwhash_ALG_ARGON2ID13) != 0) {
        return std::nullopt;
    }
    // Room for all four subkeys; without a ChunkSeal the buffer is cut back to three below.
    SecretBytes keys(4 * key_size);
    keys.resize(4 * key_size);
    for (const Subkey which : {stream_subkey, check_subkey, file_hash_subkey}) {
        // Subkey ids start at 1; id 0 is left unused.
        crypto_kdf_derive_from_key(keys.data() + which * key_size, key_size, which + 1, kdf_context,
                                   master.data());
    }
    if (chunks) {
        // The set's own key: the stream key's hash of the set's random bytes.
        std::array<std::uint8_t, chunk_key_input.size() + sizeof(chunks->nonce)> input{};
        std::copy(chunk_key_input.begin(), chunk_key_input.end(), input.begin());
        std::copy(chunks->nonce.begin(), chunks->nonce.end(),
                  input.begin() + static_cast<std::ptrdiff_t>(chunk_key_input.size()));
        const auto stream_key = subkey(keys, stream_subkey);
        crypto_generichash(keys.data() + chunk_subkey * key_size, key_size, input.data(),
                           input.size(), stream_key.data(), stream_key.size());
    } else {
        // Without chunks the keys hold 96 bytes, so reading chunk_subkey would fall outside them.
        keys.resize(3 * key_size);
    }
    return PasswordKey(std::move(keys), file_check, chunks);
}

std::string PasswordKey::check_text() const {
    // A keyed BLAKE2b of a fixed text under the check subkey: the same password and parameters
    // always give the same 64 hex digits.
    std::array<std::uint8_t, digest_size> digest{};
    const auto key = subkey(keys_, check_subkey);
    crypto_generichash(digest.data(), digest.size(),
                       reinterpret_cast<const std::uint8_t*>(check_text_input.data()),
                       check_text_input.size(), key.data(), key.size());
    return hex_text(digest);
}

bool PasswordKey::matches(std::string_view text) const {
    // The shape is checked first, so sodium_memcmp compares two strings of equal length in
    // constant time.
    if (!is_check_text(text)) {
        return false;
    }
    const std::string expected = check_text();
    return sodium_memcmp(expected.data(), text.data(), expected.size()) == 0;
}

bool is_check_text(std::string_view text) {
    return text.size() == digest_size * 2 && is_hex_text(text);
}

// Keyed file hash.

KeyedFileHash::KeyedFileHash(const PasswordKey& key)
    : key_(SecretBytes::copy_of(subkey(key.keys_, file_hash_subkey))) {
    // Any check other than blake2b uses HMAC-SHA256; no BLAKE2b state is set up then, and update
    // and finish_hex go to hmac_.
    if (key.file_check() != KeyedCheck::blake2b) {
        hmac_ = std::make_unique<HmacSha256>(key_.bytes());
        return;
    }
    state_ = state_memory<crypto_generichash_state>();
    crypto_generichash_init(state_in<crypto_generichash_state>(state_), key_.data(), key_.size(),
                            digest_size);
}

void KeyedFileHash::update(std::span<const std::uint8_t> bytes) {
    if (hmac_) {
        hmac_->update(bytes);
    } else if (!bytes.empty()) {
        announce_read(bytes);
        crypto_generichash_update(state_in<crypto_generichash_state>(state_), bytes.data(),
                                  bytes.size());
    }
}

std::string KeyedFileHash::finish_hex() {
    if (hmac_) {
        return hmac_->finish_hex();
    }
    auto* state = state_in<crypto_generichash_state>(state_);
    std::array<std::uint8_t, digest_size> digest{};
    crypto_generichash_final(state, digest.data(), digest.size());
    // Re-initialised under the same key so the object can hash a new file; a second finish_hex
    // right after gives the keyed hash of empty input.
    crypto_generichash_init(state, key_.data(), key_.size(), digest_size);
    return hex_text(digest);
}

// The stream.

std::int64_t password_stream_length(std::int64_t plain_length) {
    const auto chunk = static_cast<std::int64_t>(stream_chunk_size);
    // There is at least one chunk even for an empty file, since the stream always ends with a
    // FINAL chunk. An empty file takes header + 1 overhead. A file of exactly one chunk's size
    // takes one chunk, and one of two chunks' size takes two.
    const std::int64_t chunks = std::max<std::int64_t>(1, (plain_length + chunk - 1) / chunk);
    return static_cast<std::int64_t>(stream_header_size) + plain_length +
           chunks * static_cast<std::int64_t>(stream_chunk_overhead);
}

StreamEncryptor::StreamEncryptor(const PasswordKey& key) : state_(state_memory<StreamState>()) {
    pending_.reserve(stream_chunk_size);
    // init_push writes the stream's random header into header_ now; start() emits it ahead of the
    // first chunk.
    crypto_secretstream_xchacha20poly1305_init_push(state_in<StreamState>(state_), header_.data(),
                                                    subkey(key.keys_, stream_subkey).data());
}

std::size_t StreamEncryptor::output_bound(std::size_t plain_size) {
    // The header, a chunk held back from an earlier block, this block, and the overhead
    // of every chunk they can make.
    return stream_header_size + stream_chunk_size + plain_size +
           (plain_size / stream_chunk_size + 2) * stream_chunk_overhead;
}

void StreamEncryptor::start(ByteBuffer& out) {
    if (finished_) {
        throw std::logic_error("StreamEncryptor used after finish");
    }
    // The header goes out once, with the first output of either call, so even an empty file's
    // stream begins with it.
    if (!started_) {
        out.insert(out.end(), header_.begin(), header_.end());
        started_ = true;
    }
}

void StreamEncryptor::update(std::span<const std::uint8_t> plain, ByteBuffer& out) {
    start(out);
    // A full chunk waits until more bytes come, for only then is it known not to be the last.
    while (!plain.empty()) {
        if (pending_.size() == stream_chunk_size) {
            push(pending_, false, out);
            pending_.clear();
        }
        // With nothing pending and more than a chunk left, a chunk is sealed straight from the
        // input without copying. The last full chunk's worth is kept in pending, because it may
        // turn out to be the final one.
        if (pending_.empty() && plain.size() > stream_chunk_size) {
            push(plain.first(stream_chunk_size), false, out);
            plain = plain.subspan(stream_chunk_size);
            continue;
        }
        const std::size_t take = std::min(stream_chunk_size - pending_.size(), plain.size());
        pending_.insert(pending_.end(), plain.begin(),
                        plain.begin() + static_cast<std::ptrdiff_t>(take));
        plain = plain.subspan(take);
    }
}

void StreamEncryptor::finish(ByteBuffer& out) {
    start(out);
    // The final chunk may be empty, for an empty file only; it still carries the FINAL tag and its
    // overhead.
    push(pending_, true, out);
    pending_.clear();
    finished_ = true;
}

void StreamEncryptor::push(std::span<const std::uint8_t> chunk, bool last, ByteBuffer& out) {
    std::uint8_t* target = grow(out, chunk.size() + stream_chunk_overhead);
    announce_read(chunk);
    announce_write({target, chunk.size() + stream_chunk_overhead});
    crypto_secretstream_xchacha20poly1305_push(
        state_in<StreamState>(state_), target, nullptr, chunk.data(), chunk.size(), nullptr, 0,
        last ? crypto_secretstream_xchacha20poly1305_TAG_FINAL
             : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
}

StreamDecryptor::StreamDecryptor(const PasswordKey& key)
    : key_(SecretBytes::copy_of(subkey(key.keys_, stream_subkey))),
      state_(state_memory<StreamState>()) {
    pending_.reserve(chunk_stream_size);
}

std::size_t StreamDecryptor::output_bound(std::size_t stream_size) {
    // A piece can complete a chunk begun in earlier pieces, so up to one more chunk of plain bytes
    // than its own size may come out.
    return stream_size + stream_chunk_size;
}

bool StreamDecryptor::update(std::span<const std::uint8_t> stream, ByteBuffer& out) {
    while (!failed_ && !stream.empty()) {
        if (finished_) {
            failed_ = true;  // bytes after the final chunk
            break;
        }
        // Before the header is read, the unit is the header; after it, a full sealed chunk. update
        // pulls only whole units, and a shorter remainder waits in pending.
        const std::size_t wanted = started_ ? chunk_stream_size : stream_header_size;
        if (pending_.empty() && stream.size() >= wanted) {
            pull(stream.first(wanted), out);
            stream = stream.subspan(wanted);
            continue;
        }
        const std::size_t take = std::min(wanted - pending_.size(), stream.size());
        pending_.insert(pending_.end(), stream.begin(),
                        stream.begin() + static_cast<std::ptrdiff_t>(take));
        stream = stream.subspan(take);
        if (pending_.size() == wanted) {
            pull(pending_, out);
            pending_.clear();
        }
    }
    return !failed_;
}

bool StreamDecryptor::finish(ByteBuffer& out) {
    // For example, an empty file's stream is the header and one 17-byte FINAL chunk, which waits
    // in pending until here. A file of exactly one chunk ends with a full FINAL chunk that update
    // already pulled, so finished_ is set and nothing is left.
    if (!failed_ && !finished_) {
        // What is left is the last chunk, shorter than a full one; nothing left, or no
        // header, means the stream was cut.
        if (!started_ || pending_.empty()) {
            failed_ = true;
        } else {
            pull(pending_, out);
            pending_.clear();
            // The leftover must carry the FINAL tag; a MESSAGE tag on it fails the stream.
            failed_ = failed_ || !finished_;
        }
    }
    return !failed_;
}

bool StreamDecryptor::pull(std::span<const std::uint8_t> chunk, ByteBuffer& out) {
    if (!started_) {
        // The first unit is the header: it sets up the state, after which the copied key is
        // dropped.
        if (crypto_secretstream_xchacha20poly1305_init_pull(state_in<StreamState>(state_),
                                                            chunk.data(), key_.data()) != 0) {
            failed_ = true;
            return false;
        }
        started_ = true;
        key_ = SecretBytes();  // the state holds what is needed from here on
        return true;
    }
    // A leftover shorter than the tag, such as 5 bytes after a cut, cannot be a chunk.
    if (chunk.size() < stream_chunk_overhead) {
        failed_ = true;
        return false;
    }
    const std::size_t plain_size = chunk.size() - stream_chunk_overhead;
    const std::size_t old_size = out.size();
    std::uint8_t* target = grow(out, plain_size);
    announce_read(chunk);
    announce_write({target, plain_size});
    unsigned char tag = 0;
    if (crypto_secretstream_xchacha20poly1305_pull(state_in<StreamState>(state_), target, nullptr,
                                                   &tag, chunk.data(), chunk.size(), nullptr,
                                                   0) != 0 ||
        (tag != crypto_secretstream_xchacha20poly1305_TAG_MESSAGE &&
         tag != crypto_secretstream_xchacha20poly1305_TAG_FINAL)) {
        // The output is rolled back, so no bytes from a failed pull stay in `out`.
        out.resize(old_size);
        failed_ = true;
        return false;
    }
    finished_ = tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL;
    return true;
}

}  // namespace sundrel
