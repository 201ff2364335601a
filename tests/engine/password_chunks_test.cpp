// The sealed-chunks form on its own: the split's image made on the sealing workers and
// opened by the merge's target, with either cipher, fed in blocks of any size.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/base/evp_aead.h"
#include "engine/base/sha256.h"
#include "engine/password/chunk_opening_target.h"
#include "engine/password/chunk_sealer.h"
#include "engine/password/password_file_stream.h"
#include "engine/password/password_stream.h"
#include "tests/support/random_buffer.h"

namespace sundrel {
namespace {

// Plain bytes per sealed chunk. sealed_chunk_bytes is the stride of one chunk in the image.
constexpr std::size_t sealed_chunk = sealed_chunk_size;

// Salt and costs are fixed so the suite's keys, and the digests KnownAnswer pins, repeat on every
// run.
KeyParameters chunks_test_parameters() {
    KeyParameters parameters;
    parameters.salt.fill(0x5a);
    parameters.opslimit = interactive_opslimit;
    parameters.memlimit = interactive_memlimit;
    return parameters;
}

// Plain bytes as standard input gives them: as many as asked, fewer only at the end.
class ChunksTestSource : public ImageStream {
  public:
    // Keeps a reference, so the buffer must outlive the source.
    explicit ChunksTestSource(const ByteBuffer& bytes) : bytes_(bytes) {}
    // The length is unknown, as for a pipe, so the stream can report the plain size only after the
    // end; seal_all checks that it does.
    std::int64_t length() const override { return -1; }
    // True only when the whole span was filled; a short read at the end counts as false.
    bool next(std::span<std::uint8_t> out) override {
        const auto given = next_some(out);
        return given && *given == out.size();
    }
    // Never fails: gives what remains up to the span's size, and 0 once everything has been given.
    std::optional<std::size_t> next_some(std::span<std::uint8_t> out) override {
        const std::size_t count = std::min(out.size(), bytes_.size() - at_);
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), count, out.begin());
        at_ += count;
        return count;
    }

  private:
    const ByteBuffer& bytes_;
    std::size_t at_ = 0;
};

// Collects in memory what the merge target writes. Its finish always succeeds, so a failure can
// only show through the target.
class ChunksTestOutput : public OutputFile {
  public:
    const std::string& path() const override { return path_; }
    bool write(std::span<const std::uint8_t> bytes) override {
        written.insert(written.end(), bytes.begin(), bytes.end());
        return true;
    }
    bool finish(bool) override { return true; }
    ByteBuffer written;

  private:
    std::string path_ = "memory";
};

// Reads `image` whole in spans of random sizes, as the piece writer takes it.
ByteBuffer take_all(ImageStream& image, unsigned seed) {
    // Seeded so a failing case repeats. Each request asks for 1 to three chunks' worth of bytes,
    // and a reply shorter than asked ends the image, an empty image included.
    std::mt19937 random(seed);
    ByteBuffer all;
    ByteBuffer span(3 * sealed_chunk);
    for (;;) {
        const std::size_t asked = 1 + random() % span.size();
        const auto got = image.next_some(std::span(span).first(asked));
        if (!got) {
            ADD_FAILURE() << "the image failed";
            return all;
        }
        all.insert(all.end(), span.begin(), span.begin() + static_cast<std::ptrdiff_t>(*got));
        if (*got < asked) {
            return all;
        }
    }
}

// What one opening gives: whether a chunk failed, the plain bytes written before that, and the
// hash over the tags.
struct Opened {
    bool undecipherable = false;
    ByteBuffer plain;
    std::string tags_hash;
};

// Feeds `image` to the merge's target in blocks of random sizes.
Opened open_all(const ByteBuffer& image, const PasswordKey& key, unsigned seed) {
    ChunksTestOutput out;
    const auto target = chunk_opening_target(out, key);
    std::mt19937 random(seed);
    for (std::size_t at = 0; at < image.size();) {
        // Half the blocks are at most 40 bytes, cutting inside tags; the others reach up to three
        // chunks, spanning several. Each is clamped to what remains.
        const std::size_t size = std::min<std::size_t>(
            1 + random() % (random() % 2 == 0 ? 40 : 3 * sealed_chunk), image.size() - at);
        // accept and finish are expected to succeed even on damaged input; damage shows only
        // through undecipherable().
        EXPECT_TRUE(target->accept(std::span(image).subspan(at, size)));
        at += size;
    }
    EXPECT_TRUE(target->finish());
    return {target->undecipherable(), out.written, target->plain_hash()};
}

// Argon2id costs about a quarter of a second: one key per cipher, shared.
class SealedChunks : public ::testing::TestWithParam<AeadKind> {
  protected:
    // Each cipher gets its own key and a nonce filled with a distinct byte, 1 for AES-GCM and 2
    // for ChaCha. The key is stored at slot 0 or 1, where key_of reads it.
    static void SetUpTestSuite() {
        for (const AeadKind cipher : {AeadKind::aes_256_gcm, AeadKind::chacha20_poly1305}) {
            ChunkSeal seal;
            seal.cipher = cipher;
            seal.nonce.fill(static_cast<std::uint8_t>(cipher == AeadKind::aes_256_gcm ? 1 : 2));
            keys_[cipher == AeadKind::aes_256_gcm ? 0 : 1] = new PasswordKey(
                *PasswordKey::derive(SecretBytes::copy_of("chunk password"),
                                     chunks_test_parameters(), KeyedCheck::chunk_tags, seal));
        }
    }
    static void TearDownTestSuite() {
        for (PasswordKey*& key : keys_) {
            delete key;
            key = nullptr;
        }
    }
    static const PasswordKey& key_of(AeadKind cipher) {
        return *keys_[cipher == AeadKind::aes_256_gcm ? 0 : 1];
    }
    static const PasswordKey& key() { return key_of(GetParam()); }
    // The key of the other cipher has the same password and salt but another cipher and nonce. It
    // shows that a set opens under its own key only.
    static const PasswordKey& other_key() {
        return key_of(GetParam() == AeadKind::aes_256_gcm ? AeadKind::chacha20_poly1305
                                                          : AeadKind::aes_256_gcm);
    }

    // The image of `plain` and the tags' hash the split records.
    static std::pair<ByteBuffer, std::string> seal_all(const ByteBuffer& plain, unsigned seed) {
        // The tags' hash is fed while the image is read. plain_size, given as -1, is filled in by
        // the stream once the source ends.
        ChunksTestSource source(plain);
        KeyedFileHash tags(key());
        std::int64_t plain_size = -1;
        const auto image = password_stream_of(source, key(), &tags, plain_size);
        ByteBuffer bytes = take_all(*image, seed);
        EXPECT_EQ(plain_size, static_cast<std::int64_t>(plain.size()));
        return {std::move(bytes), tags.finish_hex()};
    }

  private:
    static inline PasswordKey* keys_[2] = {nullptr, nullptr};
};

INSTANTIATE_TEST_SUITE_P(BothCiphers, SealedChunks,
                         ::testing::Values(AeadKind::aes_256_gcm, AeadKind::chacha20_poly1305),
                         [](const auto& cipher) {
                             return cipher.param == AeadKind::aes_256_gcm ? "AesGcm" : "ChaCha";
                         });

// Every chunk carries a 16-byte tag, and a last chunk is always present, even when empty. So 0
// bytes give 16, c bytes give a full chunk plus an empty last one (c + 32), and 4c bytes give five
// tags (4c + 80).
TEST(SealedChunkLayout, ImageLengthCountsATagPerChunkAndALastChunkAlways) {
    constexpr auto c = static_cast<std::int64_t>(sealed_chunk);
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {0, 16}, {1, 17}, {c - 1, c + 15}, {c, c + 32}, {c + 1, c + 33}, {4 * c, 4 * c + 80}};
    for (const auto& [plain, image] : cases) {
        EXPECT_EQ(password_image_length(plain), image) << plain;
    }
}

// Around the chunk and the block (four chunks) the split reads in.
TEST_P(SealedChunks, RoundTripsAroundChunksAndBlocks) {
    // Sizes around one chunk and the four-chunk block, plus one that spans several blocks and ends
    // in a short tail.
    const std::size_t sizes[] = {0,
                                 1,
                                 sealed_chunk - 1,
                                 sealed_chunk,
                                 sealed_chunk + 1,
                                 4 * sealed_chunk - 1,
                                 4 * sealed_chunk,
                                 4 * sealed_chunk + 1,
                                 13 * sealed_chunk + 7};
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(size);
        const auto seed = static_cast<unsigned>(size);
        const ByteBuffer plain = testing::random_buffer(size, seed);
        const auto [image, tags_hash] = seal_all(plain, seed);
        EXPECT_EQ(static_cast<std::int64_t>(image.size()),
                  password_image_length(static_cast<std::int64_t>(size)));
        // Uses another seed so the opening blocks don't line up with the reading spans.
        const Opened opened = open_all(image, key(), seed + 1);
        EXPECT_FALSE(opened.undecipherable);
        EXPECT_TRUE(opened.plain == plain);
        EXPECT_EQ(opened.tags_hash, tags_hash);
        // The file on disk tells itself apart by the same hash, sealed again.
        SealedFileHash again(key());
        // Sealing the plain bytes again, without writing an image, gives the same tags' hash, so a
        // merged file can be recognised from its plain content.
        again.update(plain);
        EXPECT_EQ(again.finish_hex(), tags_hash);
    }
}

TEST_P(SealedChunks, OtherKeysAndChangedBytesOpenNothingAfterThem) {
    const ByteBuffer plain = testing::random_buffer(5 * sealed_chunk + 300, 9);
    const ByteBuffer image = seal_all(plain, 9).first;
    ByteBuffer changed = image;
    // Flips one bit five bytes into the fourth sealed chunk, index 3.
    changed[3 * sealed_chunk_bytes + 5] ^= 0x20;
    const Opened damaged = open_all(changed, key(), 3);
    EXPECT_TRUE(damaged.undecipherable);
    // What came before the bad chunk was authentic; nothing after it is written.
    EXPECT_LE(damaged.plain.size(), 3 * sealed_chunk);
    EXPECT_TRUE(std::equal(damaged.plain.begin(), damaged.plain.end(), plain.begin()));
    // The other cipher's key fails, and so does an empty image, since even an empty file seals to
    // one 16-byte last chunk.
    EXPECT_TRUE(open_all(image, other_key(), 3).undecipherable);
    EXPECT_TRUE(open_all({}, key(), 3).undecipherable);
}

// The form, pinned: this password, salt, set bytes and file seal to this image with each
// cipher, whatever changes around them (the nonce and associated data included).
TEST_P(SealedChunks, KnownAnswer) {
    // Two full chunks and a five-byte last one, made from a fixed seed, salt, nonce fill and
    // password. The image and the tags' hash are compared by digest, so any change in how either
    // is formed fails here.
    const ByteBuffer plain = testing::random_buffer(2 * sealed_chunk + 5, 42);
    const auto [image, tags_hash] = seal_all(plain, 42);
    Sha256 digest;
    digest.update(image);
    const bool gcm = GetParam() == AeadKind::aes_256_gcm;
    EXPECT_EQ(digest.finish_hex(),
              gcm ? "7a69e3d2a99ad606211cc3688785c0fa5173f34135a87a4d4d3570b75a72fc49"
                  : "06757620c04848c29bbed7a955e32651a0aa35c5bfde25584de0d16a7df76431");
    EXPECT_EQ(tags_hash, gcm ? "75def71f127a48543fd52f954de338c71fce9ff84d66285363dde224d8cc111d"
                             : "956aab9df0d57dedc18caa239524b2b49daa0f21dd2743f08a0f4a996712c814");
}

// The cipher alone, through OpenSSL: sealing in place, and every input bound in.
TEST_P(SealedChunks, TheCipherBindsNonceAssociatedDataAndBytes) {
    const ByteBuffer key_bytes = testing::random_buffer(aead_key_size, 1);
    const EvpAead aead(GetParam(), key_bytes);
    const ByteBuffer nonce = testing::random_buffer(aead_nonce_size, 2);
    const ByteBuffer associated = testing::random_buffer(17, 3);
    const ByteBuffer plain = testing::random_buffer(1000, 4);
    ByteBuffer sealed(plain.size() + aead_tag_size);
    std::copy(plain.begin(), plain.end(), sealed.begin());
    // Seals in place: the input is the first plain.size() bytes of `sealed`, and the output is all
    // of it, ciphertext followed by the tag.
    aead.seal(nonce, associated, std::span(sealed).first(plain.size()), sealed);
    EXPECT_FALSE(std::equal(plain.begin(), plain.end(), sealed.begin()));

    ByteBuffer back(plain.size());
    EXPECT_TRUE(aead.open(nonce, associated, sealed, back));
    EXPECT_TRUE(back == plain);
    const auto flipped = [](ByteBuffer bytes, std::size_t at) {
        bytes[at] ^= 0x01;
        return bytes;
    };
    // One flipped bit makes opening fail, whether it is in the nonce, the associated data, the
    // first ciphertext byte or the last tag byte.
    EXPECT_FALSE(aead.open(flipped(nonce, 11), associated, sealed, back));
    EXPECT_FALSE(aead.open(nonce, flipped(associated, 8), sealed, back));
    EXPECT_FALSE(aead.open(nonce, associated, flipped(sealed, 0), back));
    EXPECT_FALSE(aead.open(nonce, associated, flipped(sealed, sealed.size() - 1), back));
    const EvpAead other(GetParam(), testing::random_buffer(aead_key_size, 5));
    EXPECT_FALSE(other.open(nonce, associated, sealed, back));
    // Opened in place too.
    EXPECT_TRUE(aead.open(nonce, associated, sealed, std::span(sealed).first(plain.size())));
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), sealed.begin()));
}

}  // namespace
}  // namespace sundrel
