/*
 * Seals and opens a password set's data in fixed-size chunks with an AEAD cipher, binding each
 * chunk to its place. A chunk's nonce is the key's nonce prefix followed by the chunk index, and
 * its associated data carries the index, a last-chunk flag and the offset where its plain data
 * ends, so a chunk opened at another index, with the wrong flag or another plain length fails its
 * tag. SealedFileHash seals a plain stream the same way only to feed each chunk's tag into a keyed
 * hash, the value a merge recomputes from the tags it opens.
 */
#include "engine/password/chunk_sealer.h"

#include <algorithm>
#include <stdexcept>

namespace sundrel {
namespace {

// Index, last flag and end offset: 8 + 1 + 8 bytes.
constexpr std::size_t associated_size = 8 + 1 + 8;

void put_big_endian(std::uint64_t value, std::uint8_t* out) {
    for (int i = 7; i >= 0; --i) {
        out[i] = static_cast<std::uint8_t>(value & 0xFF);
        value >>= 8;
    }
}

std::array<std::uint8_t, associated_size> associated_data(std::uint64_t index, bool last,
                                                          std::size_t plain_size) {
    std::array<std::uint8_t, associated_size> data{};
    put_big_endian(index, data.data());
    data[8] = last ? 1 : 0;
    // Chunk 2 holding 100 plain bytes records 2 * sealed_chunk_size + 100, the offset just past
    // its data when every earlier chunk was full.
    put_big_endian(index * sealed_chunk_size + plain_size, data.data() + 9);
    return data;
}

std::span<const std::uint8_t> chunk_key_of(const PasswordKey& key,
                                           std::span<const std::uint8_t> keys) {
    // The chunk key is the fourth aead_key_size slice of the key material; a key without chunk
    // settings or with too little material throws.
    if (!key.chunks() || keys.size() < 4 * aead_key_size) {
        throw std::logic_error("a key of the chained stream has no chunk key");
    }
    return keys.subspan(3 * aead_key_size, aead_key_size);
}

}  // namespace

// One overhead per started chunk plus one: a plain length of exactly 2 * sealed_chunk_size counts
// three overheads, the third for an empty last chunk.
std::int64_t password_image_length(std::int64_t plain_length) {
    const auto chunk = static_cast<std::int64_t>(sealed_chunk_size);
    return plain_length +
           (plain_length / chunk + 1) * static_cast<std::int64_t>(sealed_chunk_overhead);
}

ChunkSealer::ChunkSealer(const PasswordKey& key)
    : aead_(key.chunks() ? key.chunks()->cipher : AeadKind::chacha20_poly1305,
            chunk_key_of(key, key.keys_.bytes())) {
    // chunk_key_of has already thrown if key.chunks() is empty, so this read is reached only with
    // chunk settings.
    std::copy_n(key.chunks()->nonce.begin(), prefix_.size(), prefix_.begin());
}

std::array<std::uint8_t, aead_nonce_size> ChunkSealer::nonce_of(std::uint64_t index) const {
    std::array<std::uint8_t, aead_nonce_size> nonce{};
    std::copy(prefix_.begin(), prefix_.end(), nonce.begin());
    // The index fills the nonce after the prefix, so each chunk of a set gets its own nonce.
    put_big_endian(index, nonce.data() + prefix_.size());
    return nonce;
}

void ChunkSealer::seal(std::uint64_t index, bool last, std::span<const std::uint8_t> plain,
                       std::span<std::uint8_t> sealed) const {
    aead_.seal(nonce_of(index), associated_data(index, last, plain.size()), plain, sealed);
}

bool ChunkSealer::open(std::uint64_t index, bool last, std::span<const std::uint8_t> sealed,
                       std::span<std::uint8_t> plain) const {
    // A full chunk is never the last; a short one always is.
    if (sealed.size() < sealed_chunk_overhead || sealed.size() > sealed_chunk_bytes ||
        last != (sealed.size() < sealed_chunk_bytes)) {
        return false;
    }
    // The plain span's size enters the associated data, so it must be the sealed size minus the
    // overhead for the tag to match.
    return aead_.open(nonce_of(index), associated_data(index, last, plain.size()), sealed, plain);
}

std::span<const std::uint8_t> tag_of_chunk(std::span<const std::uint8_t> sealed_chunk) {
    return sealed_chunk.last(sealed_chunk_overhead);
}

SealedFileHash::SealedFileHash(const PasswordKey& key) : sealer_(key), tags_(key) {
    pending_.reserve(sealed_chunk_size);
    sealed_.resize(sealed_chunk_bytes);
}

void SealedFileHash::update(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const std::size_t take = std::min(sealed_chunk_size - pending_.size(), bytes.size());
        pending_.insert(pending_.end(), bytes.begin(),
                        bytes.begin() + static_cast<std::ptrdiff_t>(take));
        bytes = bytes.subspan(take);
        if (pending_.size() == sealed_chunk_size) {
            seal_pending(false);
        }
    }
}

std::string SealedFileHash::finish_hex() {
    // The pending bytes are sealed as the last chunk even when none are pending, matching the
    // extra chunk password_image_length counts.
    seal_pending(true);
    index_ = 0;
    return tags_.finish_hex();
}

void SealedFileHash::seal_pending(bool last) {
    // sealed_ holds a full sealed chunk, so this span fits any pending size up to
    // sealed_chunk_size.
    const std::span<std::uint8_t> sealed(sealed_.data(), pending_.size() + sealed_chunk_overhead);
    sealer_.seal(index_++, last, pending_, sealed);
    tags_.update(tag_of_chunk(sealed));
    pending_.clear();
}

}  // namespace sundrel
