/*
 * Tests the password-keyed stream format end to end: the stream length formula, round trips fed in
 * random block sizes, per-stream randomness, check values, rejection of damaged or rearranged
 * streams, sticky decryptor failure, absence of plaintext runs in the output, keyed file hashes
 * under both check forms, key parameter limits, a committed known-answer stream and SecretBytes. A
 * suite fixture derives four keys once and shares them across its tests. Encryptors and decryptors
 * are driven the same way everywhere: any number of update calls appending to one buffer, then a
 * single finish. Decryption counts as good only if every update and the finish return true.
 */
#include "engine/password/password_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/base/sha256.h"
#include "tests/support/random_buffer.h"

namespace sundrel {
namespace {

using testing::random_buffer;

// Fixed offsets into a stream are computed from chunk_in_stream, the space one full chunk takes
// once encrypted.
constexpr std::size_t chunk = stream_chunk_size;
constexpr std::size_t chunk_in_stream = stream_chunk_size + stream_chunk_overhead;

// The salt is the bytes 0, 1, 2, … rather than random, so the same password always derives the
// same key; the known-answer test depends on this.
KeyParameters fixed_parameters() {
    KeyParameters parameters;
    for (std::size_t i = 0; i < parameters.salt.size(); ++i) {
        parameters.salt[i] = static_cast<std::uint8_t>(i);
    }
    parameters.opslimit = interactive_opslimit;
    parameters.memlimit = interactive_memlimit;
    return parameters;
}

// Feeds `input` to `feed` in blocks of random sizes, from one byte to a few chunks.
template <typename Feed>
void feed_in_blocks(const ByteBuffer& input, unsigned seed, Feed feed) {
    // A fixed seed makes each block pattern repeatable, so a failing size can be rerun exactly.
    std::mt19937 generator(seed);
    std::uniform_int_distribution<std::size_t> small(1, 64);
    std::uniform_int_distribution<std::size_t> large(1, 3 * chunk);
    std::size_t offset = 0;
    // Each block first flips a coin between the two distributions (which uses up one draw), so
    // both sub-chunk blocks and blocks spanning several chunks occur. The size is capped at what
    // is left, so the last block ends exactly at the end of the input. An empty input never calls
    // feed.
    while (offset < input.size()) {
        const std::size_t size =
            std::min((generator() % 2 == 0 ? small : large)(generator), input.size() - offset);
        feed(std::span(input).subspan(offset, size));
        offset += size;
    }
}

// Argon2id costs about a quarter of a second and 64 MiB, so the tests share two keys.
class PasswordStream : public ::testing::Test {
  protected:
    // Both passwords are derived under the default check form and again under KeyedCheck::blake2b,
    // which gives four keys. They live on the heap so that they last for the whole suite, and
    // TearDownTestSuite deletes them.
    static void SetUpTestSuite() {
        key_ = new PasswordKey(
            *PasswordKey::derive(SecretBytes::copy_of("first password"), fixed_parameters()));
        other_key_ = new PasswordKey(
            *PasswordKey::derive(SecretBytes::copy_of("second password"), fixed_parameters()));
        first_form_key_ = new PasswordKey(*PasswordKey::derive(
            SecretBytes::copy_of("first password"), fixed_parameters(), KeyedCheck::blake2b));
        first_form_other_key_ = new PasswordKey(*PasswordKey::derive(
            SecretBytes::copy_of("second password"), fixed_parameters(), KeyedCheck::blake2b));
    }
    static void TearDownTestSuite() {
        delete key_;
        delete other_key_;
        delete first_form_key_;
        delete first_form_other_key_;
    }

    static ByteBuffer encrypt(const ByteBuffer& plain, const PasswordKey& key) {
        StreamEncryptor encryptor(key);
        ByteBuffer stream;
        encryptor.update(plain, stream);
        encryptor.finish(stream);
        return stream;
    }

    struct Decrypted {
        bool ok = false;
        ByteBuffer plain;
    };
    // finish runs even after update has failed, because it sits on the left of the &&; ok ends up
    // true only when both calls succeed.
    static Decrypted decrypt(const ByteBuffer& stream, const PasswordKey& key) {
        StreamDecryptor decryptor(key);
        Decrypted result;
        result.ok = decryptor.update(stream, result.plain);
        result.ok = decryptor.finish(result.plain) && result.ok;
        return result;
    }

    static PasswordKey* key_;
    static PasswordKey* other_key_;
    static PasswordKey* first_form_key_;
    static PasswordKey* first_form_other_key_;
};

PasswordKey* PasswordStream::key_ = nullptr;
PasswordKey* PasswordStream::other_key_ = nullptr;
PasswordKey* PasswordStream::first_form_key_ = nullptr;
PasswordKey* PasswordStream::first_form_other_key_ = nullptr;

// Each expectation is 24 counted once plus 17 for every chunk. Plain data of c bytes fills one
// chunk, and c + 1 needs a second one, giving 24 + c + 1 + 34. Zero bytes still take one chunk.
// The 2^40 case checks that the count is done in 64-bit arithmetic.
TEST(PasswordStreamLength, CountsHeaderAndChunkOverhead) {
    struct Case {
        std::int64_t plain;
        std::int64_t stream;
    };
    const auto c = static_cast<std::int64_t>(chunk);
    const Case cases[] = {
        {0, 24 + 17},  // an empty file is one empty final chunk
        {1, 24 + 1 + 17},
        {c - 1, 24 + c - 1 + 17},
        {c, 24 + c + 17},
        {c + 1, 24 + c + 1 + 2 * 17},
        {3 * c, 24 + 3 * c + 3 * 17},
        {std::int64_t{1} << 40, 24 + (std::int64_t{1} << 40) + ((std::int64_t{1} << 40) / c) * 17},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(password_stream_length(k.plain), k.stream) << k.plain;
    }
}

// The sizes sit on either side of one, two and three chunk boundaries. Encryption and decryption
// use different block patterns, so chunk edges in the stream never line up with block edges.
TEST_F(PasswordStream, RoundTripsAroundChunkBoundariesInBlocksOfAnySize) {
    const std::size_t sizes[] = {0,         1,         chunk - 1,     chunk,        chunk + 1,
                                 2 * chunk, 3 * chunk, 3 * chunk + 7, 3 * chunk - 1};
    unsigned seed = 1;
    for (const std::size_t size : sizes) {
        const ByteBuffer plain = random_buffer(size, seed);
        StreamEncryptor encryptor(*key_);
        ByteBuffer stream;
        feed_in_blocks(plain, seed + 100, [&](std::span<const std::uint8_t> block) {
            const std::size_t before = stream.size();
            encryptor.update(block, stream);
            // Each update may add no more than output_bound of its own block, which is what a
            // caller would size a buffer by.
            EXPECT_LE(stream.size() - before, StreamEncryptor::output_bound(block.size()));
        });
        encryptor.finish(stream);
        ASSERT_EQ(static_cast<std::int64_t>(stream.size()),
                  password_stream_length(static_cast<std::int64_t>(size)))
            << size;

        StreamDecryptor decryptor(*key_);
        ByteBuffer back;
        bool ok = true;
        feed_in_blocks(stream, seed + 200, [&](std::span<const std::uint8_t> block) {
            const std::size_t before = back.size();
            ok = decryptor.update(block, back) && ok;
            EXPECT_LE(back.size() - before, StreamDecryptor::output_bound(block.size()));
        });
        EXPECT_TRUE(ok) << size;
        EXPECT_TRUE(decryptor.finish(back)) << size;
        EXPECT_TRUE(back == plain) << size;
        ++seed;
    }
}

// The same key and plaintext give two different streams, so each stream carries something random
// of its own.
TEST_F(PasswordStream, EachStreamHasItsOwnNonce) {
    const ByteBuffer plain(1000, 0x41);
    EXPECT_NE(encrypt(plain, *key_), encrypt(plain, *key_));
}

TEST_F(PasswordStream, TheCheckValueTellsTheWrongPassword) {
    const std::string check = key_->check_text();
    EXPECT_TRUE(is_check_text(check));
    EXPECT_TRUE(key_->matches(check));
    EXPECT_FALSE(other_key_->matches(check));
    EXPECT_NE(other_key_->check_text(), check);

    // And the stream too fails under the wrong key, should the check value be edited.
    EXPECT_FALSE(decrypt(encrypt(ByteBuffer(100, 1), *key_), *other_key_).ok);
}

// The malformed forms are: empty, one character short, one character extra, and the whole value
// uppercased. If uppercasing changes nothing, "g" takes its place so that the fourth case is still
// malformed. is_check_text must reject each of them, and matches must refuse each of them.
TEST_F(PasswordStream, MalformedCheckValuesMatchNothing) {
    std::string upper = key_->check_text();
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return static_cast<char>(std::toupper(c)); });
    const std::string cases[] = {"", key_->check_text().substr(1), key_->check_text() + "0",
                                 upper == key_->check_text() ? "g" : upper};
    for (const std::string& text : cases) {
        EXPECT_FALSE(is_check_text(text)) << text;
        EXPECT_FALSE(key_->matches(text)) << text;
    }
}

// The plain data is 3 * chunk + 100 bytes, so chunks 0 to 2 are full and chunk 3 is a final chunk
// of 100 bytes. at(i) is where chunk i starts: the header size plus i whole encrypted chunks. For
// example, at(3) is the start of the final chunk, so cutting there drops that chunk.
TEST_F(PasswordStream, DamagedStreamsFailAuthentication) {
    const ByteBuffer plain = random_buffer(3 * chunk + 100, 7);
    const ByteBuffer stream = encrypt(plain, *key_);
    const auto at = [](std::size_t chunk_index) {
        return static_cast<std::ptrdiff_t>(stream_header_size + chunk_index * chunk_in_stream);
    };
    struct Case {
        const char* what;
        ByteBuffer stream;
    };
    std::vector<Case> cases;
    // changed flips the lowest bit of one byte in a copy, leaving the length alone.
    const auto changed = [&](std::size_t offset) {
        ByteBuffer copy = stream;
        copy[offset] ^= 0x01;
        return copy;
    };
    cases.push_back({"header byte changed", changed(3)});
    cases.push_back({"byte in the first chunk changed", changed(stream_header_size + 100)});
    cases.push_back({"tag of the second chunk changed", changed(at(1))});
    cases.push_back({"last byte changed", changed(stream.size() - 1)});
    cases.push_back({"last byte cut", ByteBuffer(stream.begin(), stream.end() - 1)});
    cases.push_back({"final chunk missing", ByteBuffer(stream.begin(), stream.begin() + at(3))});
    cases.push_back({"only the header", ByteBuffer(stream.begin(), stream.begin() + at(0))});
    cases.push_back({"part of the header", ByteBuffer(stream.begin(), stream.begin() + 10)});
    cases.push_back({"nothing", ByteBuffer()});
    {
        ByteBuffer swapped(stream.begin(), stream.begin() + at(0));
        swapped.insert(swapped.end(), stream.begin() + at(1), stream.begin() + at(2));
        swapped.insert(swapped.end(), stream.begin() + at(0), stream.begin() + at(1));
        swapped.insert(swapped.end(), stream.begin() + at(2), stream.end());
        cases.push_back({"first two chunks swapped", swapped});
    }
    {
        ByteBuffer dropped(stream.begin(), stream.begin() + at(1));
        dropped.insert(dropped.end(), stream.begin() + at(2), stream.end());
        cases.push_back({"middle chunk missing", dropped});
    }
    {
        ByteBuffer doubled(stream.begin(), stream.begin() + at(2));
        doubled.insert(doubled.end(), stream.begin() + at(1), stream.end());
        cases.push_back({"a chunk twice", doubled});
    }
    {
        ByteBuffer appended = stream;
        appended.push_back(0);
        cases.push_back({"a byte appended", appended});
    }
    {
        // A stream of one full final chunk, then more: what follows the final tag is refused.
        const ByteBuffer whole = encrypt(random_buffer(chunk, 8), *key_);
        ByteBuffer appended = whole;
        // Plain data of exactly chunk bytes makes one full final chunk, so the last
        // chunk_in_stream bytes are that whole chunk, and appending them repeats it after the end.
        appended.insert(appended.end(), whole.end() - static_cast<std::ptrdiff_t>(chunk_in_stream),
                        whole.end());
        cases.push_back({"a chunk after a full final chunk", appended});
    }
    {
        // Another stream's chunk under the same key, at the same place.
        const ByteBuffer foreign = encrypt(random_buffer(3 * chunk + 100, 9), *key_);
        ByteBuffer mixed(stream.begin(), stream.begin() + at(1));
        mixed.insert(mixed.end(), foreign.begin() + at(1), foreign.begin() + at(2));
        mixed.insert(mixed.end(), stream.begin() + at(2), stream.end());
        cases.push_back({"a chunk of another stream", mixed});
    }
    for (const Case& c : cases) {
        const Decrypted result = decrypt(c.stream, *key_);
        EXPECT_FALSE(result.ok) << c.what;
    }
    // The undamaged stream must still decrypt, which shows that every failure above comes from the
    // damage and not from the helper.
    EXPECT_TRUE(decrypt(stream, *key_).plain == plain);
}

TEST_F(PasswordStream, AFailedDecryptorStaysFailed) {
    ByteBuffer stream = encrypt(random_buffer(2 * chunk, 3), *key_);
    // The flipped byte is the first byte after the header, so the first chunk fails and the
    // second, intact chunk is never reached.
    stream[stream_header_size] ^= 0x80;
    StreamDecryptor decryptor(*key_);
    ByteBuffer out;
    EXPECT_FALSE(decryptor.update(stream, out));
    // Neither an empty update nor finish can bring a failed decryptor back, and nothing is output,
    // not even for chunks after the bad one.
    EXPECT_FALSE(decryptor.update({}, out));
    EXPECT_FALSE(decryptor.finish(out));
    EXPECT_TRUE(out.empty());  // nothing of a chunk that failed
}

TEST_F(PasswordStream, NoRunOfSixteenPlainBytesSurvives) {
    std::string plain;
    // The text repeats heavily and has runs of letters and of zero bytes, so any plaintext passing
    // through unchanged would give a 16-byte match.
    for (int line = 0; plain.size() < 3 * chunk + 500; ++line) {
        plain += "Sundrel pattern line " + std::to_string(line % 50) + "\n";
        plain += std::string(40, static_cast<char>('a' + line % 3));
        plain += std::string(20, '\0');
    }
    const ByteBuffer stream = encrypt(ByteBuffer(plain.begin(), plain.end()), *key_);
    const std::string_view plain_view(plain);
    std::unordered_set<std::string_view> windows;
    // The set holds views into plain, so plain has to outlive it. Every 16-byte window,
    // overlapping, is added.
    for (std::size_t i = 0; i + 16 <= plain.size(); ++i) {
        windows.insert(plain_view.substr(i, 16));
    }
    const std::string_view stream_view(reinterpret_cast<const char*>(stream.data()), stream.size());
    // The whole stream, header included, is scanned at every offset.
    for (std::size_t i = 0; i + 16 <= stream.size(); ++i) {
        ASSERT_FALSE(windows.contains(stream_view.substr(i, 16))) << "at " << i;
    }
}

// The loop runs the same checks under the default form, labelled HMAC-SHA-256, and under BLAKE2b,
// and keeps each form's hash of the same data for comparison afterwards.
TEST_F(PasswordStream, KeyedFileHashDependsOnKeyAndBytesOnly) {
    const ByteBuffer plain = random_buffer(200000, 4);
    struct Form {
        const PasswordKey* key;
        const PasswordKey* other_key;
    };
    std::vector<std::string> values;
    for (const Form form : {Form{key_, other_key_}, Form{first_form_key_, first_form_other_key_}}) {
        SCOPED_TRACE(form.key->file_check() == KeyedCheck::blake2b ? "BLAKE2b" : "HMAC-SHA-256");
        KeyedFileHash hash(*form.key);
        feed_in_blocks(plain, 5, [&](std::span<const std::uint8_t> block) { hash.update(block); });
        const std::string fed = hash.finish_hex();
        hash.update(plain);
        const std::string whole = hash.finish_hex();  // starts afresh after a finish
        // Equal results from block-wise and whole-buffer input show that finish_hex resets the
        // hash, since the second value comes from the same object.
        EXPECT_EQ(fed, whole);
        EXPECT_TRUE(is_check_text(whole));

        KeyedFileHash other(*form.other_key);
        other.update(plain);
        EXPECT_NE(other.finish_hex(), whole);
        ByteBuffer changed = plain;
        // Offset 123456 lies inside the 200000-byte buffer, so exactly one bit of the content
        // changes.
        changed[123456] ^= 1;
        hash.update(changed);
        EXPECT_NE(hash.finish_hex(), whole);
        // Not a hash anyone could compute from a guess of the content.
        EXPECT_NE(sha256_hex(plain), whole);
        EXPECT_NE(whole, form.key->check_text());
        values.push_back(whole);
    }
    // The same password checks the same way under both forms; the file hashes differ, so
    // a set can't be read under the wrong one.
    EXPECT_EQ(key_->check_text(), first_form_key_->check_text());
    // values[0] comes from the default form and values[1] from BLAKE2b.
    EXPECT_NE(values[0], values[1]);
}

// Half the interactive memlimit and one above the sensitive opslimit both give no key instead of a
// key with adjusted limits.
TEST(PasswordKey, LimitsOutOfRangeDeriveNothing) {
    KeyParameters low = fixed_parameters();
    low.memlimit = interactive_memlimit / 2;
    KeyParameters high = fixed_parameters();
    high.opslimit = sensitive_opslimit + 1;
    const SecretBytes password = SecretBytes::copy_of("x");
    EXPECT_FALSE(PasswordKey::derive(password, low).has_value());
    EXPECT_FALSE(PasswordKey::derive(password, high).has_value());
}

// Two calls in a row must give different salts, and both limits default to the interactive values.
TEST(PasswordKey, NewParametersHaveFreshSaltsAndInteractiveLimits) {
    const KeyParameters first = new_key_parameters();
    const KeyParameters second = new_key_parameters();
    EXPECT_NE(first.salt, second.salt);
    EXPECT_EQ(first.opslimit, interactive_opslimit);
    EXPECT_EQ(first.memlimit, interactive_memlimit);
}

// The format, pinned: a committed stream, made once from this password, salt and plain
// data, must keep decrypting to them, and the check value and file hash must stay.
TEST(PasswordStreamKnownAnswer, CommittedStreamDecrypts) {
    std::ifstream in(std::string(SUNDREL_ENGINE_TEST_DATA) + "/password_stream_kat.bin",
                     std::ios::binary);
    ASSERT_TRUE(in.good());
    // The known-answer file is read whole, as raw bytes.
    const ByteBuffer stream{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ByteBuffer plain(chunk + 100);
    for (std::size_t i = 0; i < plain.size(); ++i) {
        // Each byte is i * 7 + (i >> 8) cut down to 8 bits, so the expected plain data can be
        // rebuilt here without storing it.
        plain[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
    }
    // Checking the length first makes a wrong or truncated data file fail before any key is
    // derived.
    ASSERT_EQ(static_cast<std::int64_t>(stream.size()),
              password_stream_length(static_cast<std::int64_t>(plain.size())));

    const auto key =
        PasswordKey::derive(SecretBytes::copy_of("Sundrel 测试密码"), fixed_parameters());
    ASSERT_TRUE(key.has_value());
    // The check value and both keyed hashes are pinned as literal hex, so any change to derivation
    // or hashing shows up here.
    EXPECT_EQ(key->check_text(),
              "bde575d5eeef4d345258576a256aa87c937618516153a8b3f62429a7be37739e");
    KeyedFileHash hash(*key);
    hash.update(plain);
    EXPECT_EQ(hash.finish_hex(),
              "c7257342564bb416b26ca044d1c57732dfb92ea6a62af1f0d74359353403a40a");
    // Sets written before the file check could be chosen hash with BLAKE2b.
    const auto first_form_key = PasswordKey::derive(SecretBytes::copy_of("Sundrel 测试密码"),
                                                    fixed_parameters(), KeyedCheck::blake2b);
    ASSERT_TRUE(first_form_key.has_value());
    KeyedFileHash first_form_hash(*first_form_key);
    first_form_hash.update(plain);
    EXPECT_EQ(first_form_hash.finish_hex(),
              "231ef3ea7a5668cc655281800f0ddc8d3d1b9a5ed9d3648fd8475eced8ef0581");

    StreamDecryptor decryptor(*key);
    ByteBuffer back;
    EXPECT_TRUE(decryptor.update(stream, back));
    EXPECT_TRUE(decryptor.finish(back));
    EXPECT_TRUE(back == plain);
}

// same_as compares both length and content: "passwor" differs only by length. A default
// SecretBytes equals an empty copy.
TEST(SecretBytes, HoldsCopiesComparesAndRefusesToOverflow) {
    SecretBytes secret = SecretBytes::copy_of("password");
    EXPECT_EQ(secret.size(), 8u);
    EXPECT_TRUE(secret.same_as(SecretBytes::copy_of("password")));
    EXPECT_FALSE(secret.same_as(SecretBytes::copy_of("passwort")));
    EXPECT_FALSE(secret.same_as(SecretBytes::copy_of("passwor")));
    EXPECT_TRUE(SecretBytes().same_as(SecretBytes::copy_of("")));
    // Growing from 8 to 9 bytes throws std::length_error. Shrinking to 4 keeps the first four
    // bytes.
    EXPECT_THROW(secret.resize(9), std::length_error);
    secret.resize(4);
    EXPECT_TRUE(secret.same_as(SecretBytes::copy_of("pass")));
    SecretBytes moved = std::move(secret);
    EXPECT_EQ(moved.size(), 4u);
    EXPECT_EQ(secret.size(), 0u);  // NOLINT: a moved-from secret is empty
    // After the move the source is left empty, with a null data pointer.
    EXPECT_EQ(secret.data(), nullptr);
}

}  // namespace
}  // namespace sundrel
