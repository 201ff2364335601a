// Password splits and their merges through the commands, on real files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/base/messages.h"
#include "engine/manifest/check_data.h"
#include "engine/manifest/manifest_value.h"
#include "engine/manifest/naming.h"
#include "engine/manifest/piece_manifest.h"
#include "engine/password/chunk_sealer.h"
#include "engine/password/key_parameters.h"
#include "engine/password/password_manifest.h"
#include "engine/password/password_stream.h"
#include "foundation/gbk_text.h"
#include "foundation/profile_file.h"
#include "foundation/truth_text.h"
#include "tests/engine/engine_fixture.h"

namespace sundrel::testing {
namespace {

namespace fs = std::filesystem;

// A password with non-ASCII characters, so its encoding takes part. The wrong-password cases vary
// its case and add a trailing space.
constexpr const char* password = "correct horse 电池";

// Salt bytes 0xa0, 0xa1 and so on, with the interactive costs. They are fixed so two splits can
// share a salt and the committed known-answer manifest records exactly this text.
KeyParameters fixed_parameters() {
    KeyParameters parameters;
    for (std::size_t i = 0; i < parameters.salt.size(); ++i) {
        parameters.salt[i] = static_cast<std::uint8_t>(0xa0 + i);
    }
    parameters.opslimit = interactive_opslimit;
    parameters.memlimit = interactive_memlimit;
    return parameters;
}

// Text lines that repeat what every line says but their number: the kind of content a
// weak cipher shows through.
std::string patterned_text(std::size_t length) {
    // Appends numbered lines until the length is reached, then cuts to exactly that length,
    // mid-line if need be.
    std::string text;
    for (int line = 0; text.size() < length; ++line) {
        text +=
            "Line " + std::to_string(line) + " of the quarterly accounts, all figures in EUR.\n";
    }
    text.resize(length);
    return text;
}

// Writes `key` in the manifest section, with key and section as GBK. An empty value is written as
// an empty string rather than encoded, which the cases use to blank a key.
void set_manifest_value(const std::string& manifest, std::string_view key, std::string_view value) {
    ASSERT_TRUE(profile_write(manifest, gbk(manifest_section), gbk(key),
                              value.empty() ? std::string() : encode_manifest_value(value)));
}

class PasswordSplitTest : public EngineTest {
  public:
    // The underscore piece name: "accounts.txt" and 2 give accounts_2.txt in the test folder.
    std::string piece(const std::string& name, int n) {
        const fs::path path(name);
        return dir.file(path.stem().string() + "_" + std::to_string(n) + path.extension().string());
    }
    // Sizes of pieces 1, 2 and so on, up to the first number with no file.
    std::vector<std::int64_t> piece_sizes(const std::string& name) {
        std::vector<std::int64_t> sizes;
        for (int n = 1; fs::exists(piece(name, n)); ++n) {
            sizes.push_back(static_cast<std::int64_t>(fs::file_size(piece(name, n))));
        }
        return sizes;
    }

    // Splits `content` saved as `name` with `password`; the pieces and the manifest
    // record their paths relative to the manifest's folder, so a copy of the folder
    // merges on its own.
    std::string split_with_password(const std::string& name, const std::string& content,
                                    SplitRequest request) {
        write_file(dir.file(name), content);
        // Every yes/no question is answered yes and one password is given. The prompter records
        // each password ask for the check below.
        ScriptedPrompter boxes;
        boxes.answer_always(true);  // small pieces; the folder is not opened
        boxes.give_passwords({password});
        SourceBackup unused(files, boxes);
        request.source_path = dir.file(name);
        request.with_password = true;
        EXPECT_EQ(split_file(request, {boxes, files, desktop, options, unused}),
                  CommandOutcome::completed);
        // The split asks once, for a new password, and never again.
        EXPECT_EQ(boxes.password_asks(), std::vector<PasswordAsk>{PasswordAsk::new_password});
        // The source is removed so the merge must write it anew. The manifest's path is derived
        // from the source name.
        fs::remove(dir.file(name));
        return manifest_path_of(dir.file(name));
    }

    // The folder as `kept` holds it, and nothing else.
    void restore(TempDir& kept) {
        // A flat copy: only the folder's own files are taken, no subfolders.
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            fs::remove(entry.path());
        }
        for (const auto& entry : fs::directory_iterator(kept.path())) {
            fs::copy_file(entry.path(), dir.file(entry.path().filename().string()));
        }
    }

    // A split of `content` into `count` pieces whose manifest names the source and the
    // pieces by file name, moved whole into `kept`: each case starts from a copy.
    void keep_split(const std::string& name, const std::string& content, int count, TempDir& kept) {
        const std::string manifest =
            split_with_password(name, content, by_count(name, std::to_string(count)));
        // The source and the pieces are recorded by bare file name, so the manifest holds wherever
        // the folder's files are copied back.
        set_manifest_value(manifest, source_key, name);
        for (int n = 1; n <= count; ++n) {
            set_manifest_value(manifest, piece_key(n),
                               fs::path(piece(name, n)).filename().string());
        }
        // Everything moves into `kept`, which leaves the test folder empty for restore.
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            fs::rename(entry.path(), kept.file(entry.path().filename().string()));
        }
    }

    CommandOutcome merge_with(const std::string& manifest,
                              std::initializer_list<std::string> passwords) {
        // A fresh prompter, so the texts and asks it records belong to this merge alone.
        prompter = ScriptedPrompter();
        prompter.give_passwords(passwords);
        return merge(manifest);
    }

    // Every file of the folder with its bytes.
    std::map<std::string, std::string> folder() {
        // File name to bytes, compared before and after a merge to show nothing changed.
        std::map<std::string, std::string> files_now;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            files_now[entry.path().filename().string()] = read_file(entry.path().string());
        }
        return files_now;
    }
};

std::int64_t stream_length(std::size_t plain_length) {
    // The pieces together hold the sealed image, which is longer than the plain file by its tags.
    return password_image_length(static_cast<std::int64_t>(plain_length));
}

// The cipher a split picks on this machine.
std::string chosen_cipher() {
    // The cipher depends on the machine, so the manifest is compared against this choice rather
    // than a fixed name.
    return std::string(chunk_cipher_name(new_chunk_seal().cipher));
}

TEST_F(PasswordSplitTest, RoundTripsCutByTheFileSize) {
    // The "two chunks" case cuts at 64 × unit_kb and expects two pieces of exactly this size, so
    // the two sizes agree.
    const std::int64_t chunk = stream_chunk_size;
    struct Case {
        const char* name;
        std::size_t length;
        // Mode 0 cuts into `amount` pieces; mode 1 cuts pieces of amount × unit bytes, as the
        // expected sizes show.
        std::int32_t mode;
        std::string amount;
        std::int32_t unit;
        std::vector<std::int64_t> first_pieces;  // every piece but the last (by size S each)
    };
    // By count, the plain length is divided, so chunk - 1 in 2 gives (chunk - 1) / 2 for the first
    // piece. By size, 32 × unit_kb gives 32768, and 8 MiB and one byte in pieces of 2 × unit_m,
    // 2048000, gives four such pieces and a fifth holding the rest.
    const Case cases[] = {
        // One piece passes the one-piece check: the stream is longer than the file.
        {"one byte.bin", 1, 0, "1", unit_kb, {}},
        {"chunk less one.bin", chunk - 1, 0, "2", unit_kb, {(chunk - 1) / 2}},
        {"one chunk.bin", chunk, 0, "3", unit_kb, {chunk / 3, chunk / 3}},
        {"chunk and one.bin", chunk + 1, 1, "32", unit_kb, {32768, 32768}},
        {"two chunks.bin", 2 * chunk, 1, "64", unit_kb, {chunk, chunk}},
        // Around the sealed chunks: a file of whole chunks ends with an empty one.
        {"one sealed chunk.bin",
         sealed_chunk_size,
         0,
         "2",
         unit_kb,
         {static_cast<std::int64_t>(sealed_chunk_size / 2)}},
        {"four MiB.bin", 4u << 20, 0, "3", unit_kb, {(4 << 20) / 3, (4 << 20) / 3}},
        // Across the blocks the file is read and encrypted in.
        {"four MiB and a bit.bin",
         (4u << 20) + 17,
         0,
         "3",
         unit_kb,
         {((4 << 20) + 17) / 3, ((4 << 20) + 17) / 3}},
        {"eight MiB and one.bin",
         (8u << 20) + 1,
         1,
         "2",
         unit_m,
         {2048000, 2048000, 2048000, 2048000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeded by the length, so each case's content repeats.
        const std::string content = random_bytes(c.length, static_cast<std::uint32_t>(c.length));
        SplitRequest request = by_count(c.name, c.amount);
        request.mode = split_mode_at(c.mode);
        // The amount serves as both the count and the size text, and the mode decides which one is
        // read.
        request.size_text = c.amount;
        request.unit_factor = c.unit;
        const std::string manifest = split_with_password(c.name, content, request);

        std::vector<std::int64_t> expected = c.first_pieces;
        // The last piece takes whatever the others leave of the whole image; for "one byte.bin"
        // that is password_image_length(1), all in one piece.
        std::int64_t rest = stream_length(c.length);
        for (const std::int64_t size : c.first_pieces) {
            rest -= size;
        }
        expected.push_back(rest);
        EXPECT_EQ(piece_sizes(c.name), expected);

        const PieceManifest written = PieceManifest::load(manifest);
        // The manifest names everything the merge needs to rebuild the key and check the chunks.
        // The whole hash, though it has the form of a hash, is not the plain SHA-256.
        EXPECT_TRUE(text_is_true(written.value(enciphered_key)));
        EXPECT_EQ(written.value(cipher_method_key), chosen_cipher());
        EXPECT_EQ(written.value(file_check_method_key), chunk_tags_check_name);
        EXPECT_TRUE(parse_chunk_nonce(written.value(chunk_nonce_key)).has_value());
        const auto parameters = parse_key_parameters(written.value(key_parameters_key));
        ASSERT_TRUE(parameters.has_value());
        EXPECT_EQ(parameters->opslimit, interactive_opslimit);
        EXPECT_EQ(parameters->memlimit, interactive_memlimit);
        EXPECT_TRUE(is_check_text(written.value(password_check_key)));
        EXPECT_EQ(written.value(whole_size_key), std::to_string(c.length));
        EXPECT_TRUE(is_hash_text(written.value(whole_hash_key)));
        EXPECT_NE(written.value(whole_hash_key), sha256_of(content));

        EXPECT_EQ(merge_with(manifest, {password}), CommandOutcome::completed);
        // The merge asks for the password once, shows only its done message and writes the file
        // back. It also removes the pieces and the manifest, so only the file is left.
        EXPECT_EQ(prompter.texts(), std::vector<std::string>{messages::merge_done});
        EXPECT_EQ(prompter.password_asks(), std::vector<PasswordAsk>{PasswordAsk::password});
        EXPECT_TRUE(read_file(dir.file(c.name)) == content);
        EXPECT_EQ(folder().size(), 1u);
        fs::remove(dir.file(c.name));
    }
}

TEST_F(PasswordSplitTest, EachSplitHasItsOwnSalt) {
    const std::string content = random_bytes(5000);
    // Default parameters draw a salt for each split, so two splits of the same content differ in
    // salt.
    const auto salt_of = [&](const std::string& name) {
        const std::string manifest = split_with_password(name, content, by_count(name, "2"));
        return parse_key_parameters(PieceManifest::load(manifest).value(key_parameters_key))->salt;
    };
    EXPECT_NE(salt_of("a.bin"), salt_of("b.bin"));
}

// One split, copied into the folder for each case, then damaged, edited or merged with
// the wrong password: each gets its message, and the folder stays as it was.
TEST_F(PasswordSplitTest, FailuresChangeNothing) {
    const std::string name = "accounts.txt";
    const std::string content = patterned_text(200000);  // three pieces: 66666, 66666, rest
    // The untouched split is kept aside here, and restore copies it back before each case.
    TempDir original;
    keep_split(name, content, 3, original);
    // The manifest takes the source's stem with the .qorvani extension.
    const std::string manifest = dir.file("accounts.qorvani");
    // The message that names piece 2, by full path, as damaged.
    const std::string damaged_2 =
        messages::piece_damaged_head + piece(name, 2) + messages::piece_damaged_tail;

    struct Case {
        const char* name;
        std::function<void(PasswordSplitTest&)> change;
        std::vector<std::string> passwords;
        // Answers to yes/no questions, in order.
        std::vector<bool> answers;
        CommandOutcome outcome;
        std::vector<std::string> texts;
        // The password asks expected; empty when the manifest is refused before any ask.
        std::vector<PasswordAsk> asks;
    };
    const auto none = [](PasswordSplitTest&) {};
    const auto edit = [](std::string_view key, std::string value) {
        return [key, value](PasswordSplitTest& t) {
            set_manifest_value(t.dir.file("accounts.qorvani"), key, value);
        };
    };
    // Flips one bit at `at` in piece n and writes it back. Piece 2 at 40000 lies well inside its
    // 66666 bytes.
    const auto change_byte = [](int n, std::int64_t at) {
        return [n, at](PasswordSplitTest& t) {
            const std::string path = t.piece("accounts.txt", n);
            std::string bytes = read_file(path);
            bytes[static_cast<std::size_t>(at)] ^= 0x01;
            write_file(path, bytes);
        };
    };
    // Memory at half the interactive floor, and passes one above the sensitive ceiling; a merge
    // takes neither.
    KeyParameters low = fixed_parameters();
    low.memlimit = interactive_memlimit / 2;
    KeyParameters high = fixed_parameters();
    high.opslimit = sensitive_opslimit + 1;
    // The same costs as the split's defaults but a fixed salt. The manifest stays readable while
    // the key derived from the password no longer matches, so the outcome is a wrong password, not
    // a wrong manifest.
    const std::string other_salt = key_parameters_text(fixed_parameters());
    // Manifest edits that break its form stop before any password is asked. With three wrong
    // passwords, the merge asks three times before stopping.
    const Case cases[] = {
        {"no password",
         none,
         {},
         {},
         CommandOutcome::stopped,
         {messages::password_needed},
         {PasswordAsk::password}},
        {"a wrong password, none again",
         none,
         {"wrong"},
         {},
         CommandOutcome::stopped,
         {messages::password_wrong},
         {PasswordAsk::password, PasswordAsk::again}},
        {"three wrong passwords",
         none,
         {"wrong", "Correct horse 电池", "correct horse 电池 "},
         {},
         CommandOutcome::stopped,
         {messages::password_wrong},
         {PasswordAsk::password, PasswordAsk::again, PasswordAsk::again}},
        {"a piece changed",
         change_byte(2, 40000),
         {password},
         {},
         CommandOutcome::stopped,
         {damaged_2},
         {PasswordAsk::password}},
        {"a piece cut short",
         [](PasswordSplitTest& t) { fs::resize_file(t.piece("accounts.txt", 2), 66000); },
         {password},
         {},
         CommandOutcome::stopped,
         {damaged_2},
         {PasswordAsk::password}},
        {"two pieces swapped",
         [](PasswordSplitTest& t) {
             // Swapped through a temporary name. The merge reports piece 1, the first whose
             // content no longer matches its record.
             fs::rename(t.piece("accounts.txt", 1), t.dir.file("swap"));
             fs::rename(t.piece("accounts.txt", 2), t.piece("accounts.txt", 1));
             fs::rename(t.dir.file("swap"), t.piece("accounts.txt", 2));
         },
         {password},
         {},
         CommandOutcome::stopped,
         {messages::piece_damaged_head + dir.file("accounts_1.txt") + messages::piece_damaged_tail},
         {PasswordAsk::password}},
        {"a piece missing, not gone on",
         [](PasswordSplitTest& t) { fs::remove(t.piece("accounts.txt", 3)); },
         {password},
         {false},
         CommandOutcome::stopped,
         {messages::piece_missing_head + dir.file("accounts_3.txt") + messages::piece_missing_tail},
         {PasswordAsk::password}},
        {"a piece missing, gone on",
         [](PasswordSplitTest& t) { fs::remove(t.piece("accounts.txt", 3)); },
         {password},
         {true},
         CommandOutcome::stopped,
         {messages::piece_missing_head + dir.file("accounts_3.txt") + messages::piece_missing_tail,
          messages::piece_read_failed},
         {PasswordAsk::password}},
        // Someone who can write the manifest too: only the stream's authentication is left.
        {"a piece changed with its record",
         [change_byte](PasswordSplitTest& t) {
             // The piece's record is updated to its changed bytes, so the per-piece check passes.
             // Only the authenticated stream can refuse it, which it does with the whole-file
             // mismatch.
             change_byte(2, 40000)(t);
             set_manifest_value(t.dir.file("accounts.qorvani"), piece_hash_key(2),
                                sha256_of(read_file(t.piece("accounts.txt", 2))));
         },
         {password},
         {},
         CommandOutcome::stopped,
         {messages::whole_mismatch},
         {PasswordAsk::password}},
        {"the method edited",
         edit(cipher_method_key, "XChaCha20-Poly1306"),
         {password},
         {},
         CommandOutcome::stopped,
         {messages::manifest_wrong},
         {}},
        {"the method removed",
         edit(cipher_method_key, ""),
         {password},
         {},
         CommandOutcome::stopped,
         {messages::manifest_wrong},
         {}},
        {"memory below the interactive limit",
         edit(key_parameters_key, key_parameters_text(low)),
         {password},
         {},
         CommandOutcome::stopped,
         {messages::manifest_wrong},
         {}},
        {"passes above the sensitive limit",
         edit(key_parameters_key, key_parameters_text(high)),
         {password},
         {},
         CommandOutcome::stopped,
         {messages::manifest_wrong},
         {}},
        {"parameters unreadable",
         edit(key_parameters_key, "salt=00"),
         {password},
         {},
         CommandOutcome::stopped,
         {messages::manifest_wrong},
         {}},
        {"another salt",
         edit(key_parameters_key, other_salt),
         {password},
         {},
         CommandOutcome::stopped,
         {messages::password_wrong},
         {PasswordAsk::password, PasswordAsk::again}},
        {"the check value malformed",
         edit(password_check_key, "00"),
         {password},
         {},
         CommandOutcome::stopped,
         {messages::manifest_wrong},
         {}},
        // A program that knows only the compatible cipher: what it would do.
        {"the password keys removed",
         [](PasswordSplitTest& t) {
             // Blanking every password key leaves a manifest that reads as a set of the compatible
             // cipher, so deciphering fails with no password ask.
             for (const std::string_view key :
                  {cipher_method_key, key_parameters_key, password_check_key, file_check_method_key,
                   chunk_nonce_key}) {
                 set_manifest_value(t.dir.file("accounts.qorvani"), key, "");
             }
         },
         {password},
         {},
         CommandOutcome::stopped,
         {messages::decipher_failed},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the kept split and snapshots the folder after its change, so the
        // merge must leave even the damage as it found it.
        restore(original);
        c.change(*this);
        const auto before = folder();

        prompter = ScriptedPrompter();
        // One password per give_passwords call, so each ask takes the next one in order.
        for (const std::string& given : c.passwords) {
            prompter.give_passwords({given});
        }
        for (const bool yes : c.answers) {
            prompter.answer({yes});
        }
        EXPECT_EQ(merge(manifest), c.outcome);
        EXPECT_EQ(prompter.texts(), c.texts);
        EXPECT_EQ(prompter.password_asks(), c.asks);
        EXPECT_TRUE(folder() == before);
        // The source is never created, not even in part.
        EXPECT_FALSE(fs::exists(dir.file(name)));
    }
}

// Someone who can write the pieces and the manifest, but doesn't know the password,
// rearranges the sealed chunks and records the pieces as they now are: every chunk's
// tag binds its place, whether it is the last and the file's length, so each case is
// found as another file, and a changed password key as another set or a wrong manifest.
TEST_F(PasswordSplitTest, RearrangedChunksAreRefused) {
    const std::string name = "chunks.bin";
    // Three whole chunks and a short last one, in two pieces.
    const std::string content = random_bytes(3 * sealed_chunk_size + 1000, 77);
    TempDir original;
    keep_split(name, content, 2, original);
    const std::string manifest = dir.file("chunks.qorvani");
    // The whole sealed image: piece 1 followed by piece 2.
    const auto image_of = [&] { return read_file(piece(name, 1)) + read_file(piece(name, 2)); };
    // The image rewritten into the two pieces (the first keeps its size), both recorded.
    const auto write_image = [&](const std::string& image) {
        // The first piece keeps its size, so only chunks move across the cut. Sizes and hashes are
        // recorded, so the per-piece checks pass and only the chunk tags can refuse the change.
        const auto first = static_cast<std::size_t>(fs::file_size(piece(name, 1)));
        const std::string parts[] = {image.substr(0, first), image.substr(first)};
        for (int n = 1; n <= 2; ++n) {
            const std::string& part = parts[n - 1];
            write_file(piece(name, n), part);
            set_manifest_value(manifest, piece_size_key(n), std::to_string(part.size()));
            set_manifest_value(manifest, piece_hash_key(n), sha256_of(part));
        }
    };
    // The i-th sealed chunk; for the last one, substr gives just what remains.
    const auto chunk = [](const std::string& image, std::size_t i) {
        return image.substr(i * sealed_chunk_bytes, sealed_chunk_bytes);
    };
    // A change that reads the current image, rearranges it and writes it back as both pieces.
    const auto rearranged = [&](std::function<std::string(const std::string&)> change) {
        return [=] { write_image(change(image_of())); };
    };
    const auto edit = [&](std::string_view key, std::string value) {
        return [=] { set_manifest_value(manifest, key, value); };
    };
    // Chunk 2 sealed again as the last one, and the image cut after it: only the key
    // can do that, and the merge still takes a whole chunk as not the last.
    const auto mark_moved = [&] {
        // Derives the set's key from the manifest as a merge would. This lets chunk 2 be opened as
        // a middle chunk and sealed again as the last, with an authentic tag.
        const PasswordLock lock = *read_password_lock(PieceManifest::load(manifest)).lock;
        const auto key = PasswordKey::derive(SecretBytes::copy_of(password), lock.parameters,
                                             lock.file_check, lock.chunks);
        ASSERT_TRUE(key.has_value());
        const ChunkSealer sealer(*key);
        std::string image = image_of();
        auto* at = reinterpret_cast<std::uint8_t*>(image.data()) + 2 * sealed_chunk_bytes;
        ByteBuffer plain(sealed_chunk_size);
        ASSERT_TRUE(sealer.open(2, false, {at, sealed_chunk_bytes}, plain));
        sealer.seal(2, true, plain, {at, sealed_chunk_bytes});
        // Only chunks 0 to 2 are kept, while the manifest's whole size still records the longer
        // file.
        write_image(image.substr(0, 3 * sealed_chunk_bytes));
    };
    // A nonce text of 32 characters that is well formed, since the case ends in whole_mismatch
    // rather than manifest_wrong.
    std::string other_nonce(32, '0');
    // The cipher this machine did not choose: the manifest names a supported cipher that the key
    // was never used with.
    const std::string other_cipher = chosen_cipher() == "AES-256-GCM"
                                         ? std::string("ChaCha20-Poly1305")
                                         : std::string("AES-256-GCM");
    struct Case {
        const char* name;
        std::function<void()> change;
        std::vector<std::string> passwords;
        std::string text;
    };
    // Every change that keeps the manifest's form fails the chunk tags or the tags' hash, giving
    // whole_mismatch. Names and values the merge doesn't take give manifest_wrong, and a wrong
    // password gives password_wrong.
    const Case cases[] = {
        {"a chunk dropped",
         rearranged([&](const std::string& image) {
             // Chunk 1 is left out, so the chunks after it follow one place early.
             return image.substr(0, sealed_chunk_bytes) + image.substr(2 * sealed_chunk_bytes);
         }),
         {password},
         messages::whole_mismatch},
        {"a chunk repeated",
         rearranged([&](const std::string& image) {
             // Chunk 1 appears twice in a row, making the image one chunk longer.
             return image.substr(0, 2 * sealed_chunk_bytes) + chunk(image, 1) +
                    image.substr(2 * sealed_chunk_bytes);
         }),
         {password},
         messages::whole_mismatch},
        {"chunks swapped across the pieces",
         rearranged([&](const std::string& image) {
             // Chunks 2, 1 and 0 in that order, with the rest in place.
             return chunk(image, 2) + chunk(image, 1) + chunk(image, 0) +
                    image.substr(3 * sealed_chunk_bytes);
         }),
         {password},
         messages::whole_mismatch},
        {"cut at a chunk boundary",
         rearranged(
             [&](const std::string& image) { return image.substr(0, 3 * sealed_chunk_bytes); }),
         {password},
         messages::whole_mismatch},
        {"cut inside the last chunk",
         rearranged([&](const std::string& image) { return image.substr(0, image.size() - 1); }),
         {password},
         messages::whole_mismatch},
        {"bytes appended",
         rearranged([&](const std::string& image) { return image + "x"; }),
         {password},
         messages::whole_mismatch},
        {"the last-chunk mark moved", mark_moved, {password}, messages::whole_mismatch},
        {"a wrong password", [] {}, {"wrong"}, messages::password_wrong},
        {"another set's random bytes",
         edit(chunk_nonce_key, other_nonce),
         {password},
         messages::whole_mismatch},
        {"the other cipher",
         edit(cipher_method_key, other_cipher),
         {password},
         messages::whole_mismatch},
        {"the chained stream's cipher",
         edit(cipher_method_key, "XChaCha20-Poly1305"),
         {password},
         messages::manifest_wrong},
        {"the random bytes malformed",
         edit(chunk_nonce_key, "00"),
         {password},
         messages::manifest_wrong},
        {"the random bytes removed",
         edit(chunk_nonce_key, ""),
         {password},
         messages::manifest_wrong},
        {"the file check removed",
         edit(file_check_method_key, ""),
         {password},
         messages::manifest_wrong},
        {"the file check of the chained stream",
         edit(file_check_method_key, "HMAC-SHA256"),
         {password},
         messages::manifest_wrong},
        {"the tags' hash changed",
         edit(whole_hash_key, std::string(64, 'a')),
         {password},
         messages::whole_mismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restore(original);
        c.change();
        const auto before = folder();
        prompter = ScriptedPrompter();
        for (const std::string& given : c.passwords) {
            prompter.give_passwords({given});
        }
        // Every case stops with one message and leaves the folder as it was.
        EXPECT_EQ(merge(manifest), CommandOutcome::stopped);
        EXPECT_EQ(prompter.texts(), std::vector<std::string>{c.text});
        EXPECT_TRUE(folder() == before);
    }
    // Untouched, the set merges.
    for (const auto& entry : fs::directory_iterator(original.path())) {
        // Overwrites whatever the last case left with the untouched split.
        fs::copy_file(entry.path(), dir.file(entry.path().filename().string()),
                      fs::copy_options::overwrite_existing);
    }
    EXPECT_EQ(merge_with(manifest, {password}), CommandOutcome::completed);
    EXPECT_TRUE(read_file(dir.file(name)) == content);
}

// A salt given again (as the parameters may be) still seals under a key and nonces of
// the set's own.
TEST_F(PasswordSplitTest, SplitsUnderOneSaltSealWithKeysOfTheirOwn) {
    const std::string content = random_bytes(5000);
    const auto split_once = [&](const std::string& name) {
        SplitRequest request = by_count(name, "1");
        // Both splits get the same salt, so only the set's own random bytes can tell their keys
        // and nonces apart.
        request.key_parameters = fixed_parameters();
        const PieceManifest written =
            PieceManifest::load(split_with_password(name, content, request));
        return std::pair(written.value(chunk_nonce_key), read_file(piece(name, 1)));
    };
    const auto [nonce_a, piece_a] = split_once("a.bin");
    const auto [nonce_b, piece_b] = split_once("b.bin");
    EXPECT_NE(nonce_a, nonce_b);
    // The sealed starts of the two pieces differ, though content and salt are the same.
    EXPECT_NE(piece_a.substr(0, 100), piece_b.substr(0, 100));
}

TEST_F(PasswordSplitTest, TheWindowMayGiveTheRightPasswordOnTheSecondTry) {
    const std::string content = random_bytes(3000);
    const std::string manifest = split_with_password("f.bin", content, by_count("f.bin", "2"));
    // The first password is wrong, so the merge asks again and takes the second.
    EXPECT_EQ(merge_with(manifest, {"wrong", password}), CommandOutcome::completed);
    EXPECT_EQ(prompter.password_asks(),
              (std::vector<PasswordAsk>{PasswordAsk::password, PasswordAsk::again}));
    EXPECT_EQ(read_file(dir.file("f.bin")), content);
}

// The merge stopped after the file was in place: the keyed hash tells it is the file,
// once the password is known.
TEST_F(PasswordSplitTest, AnInterruptedMergeIsFinishedByTheKeyedHash) {
    const std::string content = random_bytes(3000);
    const std::string manifest = split_with_password("f.bin", content, by_count("f.bin", "2"));
    // The merged file is already in place, as if a merge had stopped just after writing it.
    write_file(dir.file("f.bin"), content);
    const auto before = folder();

    // Without the key, the file in place can't be recognised as the set's, so nothing is removed.
    EXPECT_EQ(merge_with(manifest, {"wrong"}), CommandOutcome::stopped);
    EXPECT_EQ(prompter.texts(), std::vector<std::string>{messages::password_wrong});
    EXPECT_TRUE(folder() == before);

    EXPECT_EQ(merge_with(manifest, {password}), CommandOutcome::completed);
    EXPECT_EQ(prompter.texts(), std::vector<std::string>{messages::merge_done});
    // With the key, the keyed hash recognises the file in place. The pieces and manifest go, and
    // the file stays as it was.
    EXPECT_EQ(folder(), (std::map<std::string, std::string>{{"f.bin", content}}));
}

TEST_F(PasswordSplitTest, RefusalsBeforeAnythingIsWritten) {
    struct Case {
        const char* name;
        std::int32_t mode;
        std::vector<std::string> passwords;
        std::string text;
        std::vector<PasswordAsk> asks;
    };
    const Case cases[] = {
        // Refused before the backup and before the password is asked; the password is
        // asked before the backup.
        {"by keyword", 2, {password}, messages::keyword_with_password, {}},
        {"no password", 0, {}, messages::password_needed, {PasswordAsk::new_password}},
    };
    // Backup is on, so a refusal after the backup would leave a copy behind; the folder check
    // shows there is none.
    options.options().backup_before_split = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The keyword is present in the file, so the keyword mode could cut it.
        write_file(dir.file("f.bin"), random_bytes(5000) + "keyword" + random_bytes(5000));
        const auto before = folder();
        prompter = ScriptedPrompter();
        for (const std::string& given : c.passwords) {
            prompter.give_passwords({given});
        }
        SplitRequest request = by_count(dir.file("f.bin"), "2");
        // Mode 2 splits by keyword, which is refused with a password. Mode 0 splits by count and
        // stops when no password is given.
        request.mode = split_mode_at(c.mode);
        request.keyword = "keyword";
        request.with_password = true;
        EXPECT_EQ(split(request), CommandOutcome::stopped);
        EXPECT_EQ(prompter.texts(), std::vector<std::string>{c.text});
        EXPECT_EQ(prompter.password_asks(), c.asks);
        EXPECT_FALSE(fs::exists(dir.file("f_1.bin")));
        EXPECT_FALSE(fs::exists(dir.file("f.qorvani")));
        EXPECT_TRUE(folder() == before);  // not even the backup
    }
}

// The encrypting thread ends with the split however the split ends.
TEST_F(PasswordSplitTest, AStoppedSplitEndsItsEncryptingThread) {
    struct CancelAfterFirstPiece : ProgressObserver {
        CancelToken token;
        // Cancels once a report names a piece after the first, so the split stops partway through.
        void report(const ProgressReport& progress) override {
            if (progress.piece > 1) {
                token.cancel();
            }
        }
    };
    // 24 MiB in four pieces, so progress reaches a second piece.
    const std::string content = random_bytes(24u << 20);
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "read failure");
        write_file(dir.file("big.bin"), content);
        CancelAfterFirstPiece observer;
        FaultyFileSystem faulty;
        // Without cancelling, reading the source fails instead.
        if (!cancel) {
            faulty.fail_read_for("big.bin");
        }
        prompter = ScriptedPrompter();
        prompter.give_passwords({password});
        SplitRequest request = by_count(dir.file("big.bin"), "4");
        request.with_password = true;
        EngineContext context{prompter, faulty,    desktop,        options,
                              backup,   &observer, &observer.token};
        // The split must return with these outcomes: a cancel shows no message, while a read
        // failure shows its own.
        EXPECT_EQ(split_file(request, context),
                  cancel ? CommandOutcome::cancelled : CommandOutcome::stopped);
        EXPECT_EQ(prompter.texts(), cancel ? std::vector<std::string>{}
                                           : std::vector<std::string>{messages::read_failed});
        if (cancel) {
            // A cancelled split leaves only its source behind.
            EXPECT_EQ(folder().size(), 1u);
        }
    }
}

TEST_F(PasswordSplitTest, ThePasswordTakesTheCompatibleCiphersPlace) {
    // Piece encryption with the compatible cipher is requested as well.
    options.options().encrypt_pieces = true;
    const std::string content = random_bytes(5000);
    const std::string manifest = split_with_password("f.bin", content, by_count("f.bin", "2"));
    EXPECT_EQ(PieceManifest::load(manifest).value(cipher_method_key), chosen_cipher());
    // Two pieces of 5000 bytes: the first holds 2500 and the last the rest of the password stream,
    // so nothing else adds to the pieces' length.
    EXPECT_EQ(piece_sizes("f.bin").back() + 2500, stream_length(5000));
    EXPECT_EQ(merge_with(manifest, {password}), CommandOutcome::completed);
    EXPECT_EQ(read_file(dir.file("f.bin")), content);
}

// Neither the pieces nor the manifest give the content away: no run of 16 plain bytes
// in any piece, no hash of the plain file in the manifest.
TEST_F(PasswordSplitTest, PiecesAndManifestHideTheContent) {
    // 300000 bytes of repetitive lines, the kind of content whose 16-byte runs would show through
    // a cipher that keeps patterns.
    const std::string content = patterned_text(300000);
    const std::string manifest =
        split_with_password("accounts.txt", content, by_count("accounts.txt", "4"));
    std::unordered_set<std::string_view> runs;
    // Every 16-byte window of the plain text, so each window of each piece can be looked up.
    for (std::size_t i = 0; i + 16 <= content.size(); ++i) {
        runs.insert(std::string_view(content).substr(i, 16));
    }
    for (int n = 1; n <= 4; ++n) {
        const std::string bytes = read_file(piece("accounts.txt", n));
        for (std::size_t i = 0; i + 16 <= bytes.size(); ++i) {
            // ASSERT stops at the first run found, naming its piece and offset.
            ASSERT_EQ(runs.count(std::string_view(bytes).substr(i, 16)), 0u)
                << "piece " << n << " at " << i;
        }
    }
    const PieceManifest written = PieceManifest::load(manifest);
    const std::string plain_hash = sha256_of(content);
    // None of these values may equal the plain SHA-256, and no piece's recorded hash may equal it
    // either.
    for (const std::string_view key : {whole_hash_key, password_check_key, key_parameters_key}) {
        EXPECT_NE(written.value(key), plain_hash);
    }
    for (int n = 1; n <= 4; ++n) {
        EXPECT_NE(written.value(piece_hash_key(n)), plain_hash);
    }
}

// The format, pinned: pieces split once from this password, salt and file (committed in
// data/password_split_kat, with paths relative to their folder) must keep merging to it.
// SUNDREL_WRITE_KAT=<folder> with --gtest_also_run_disabled_tests writes them anew.
std::string known_answer_file() {
    // Bytes computed from their position, so the file needs no stored copy beside the committed
    // pieces. It is two stream chunks plus 1000 bytes.
    std::string text;
    for (std::size_t i = 0; i < 2 * stream_chunk_size + 1000; ++i) {
        text += static_cast<char>(i * 7 + (i >> 8));
    }
    return text;
}

TEST_F(PasswordSplitTest, DISABLED_WriteKnownAnswerPieces) {
    // Writes only when SUNDREL_WRITE_KAT names a folder.
    const char* out = std::getenv("SUNDREL_WRITE_KAT");
    ASSERT_NE(out, nullptr);
    write_file(dir.file("kat.bin"), known_answer_file());
    // Questions are answered no, and the password and parameters are fixed, so the manifest
    // records key_parameters_text of fixed_parameters().
    prompter.answer_always(false);
    prompter.give_passwords({"Sundrel 测试密码"});
    SplitRequest request = by_count(dir.file("kat.bin"), "3");
    request.with_password = true;
    request.key_parameters = fixed_parameters();
    ASSERT_EQ(split(request), CommandOutcome::completed);
    const std::string manifest = dir.file("kat.qorvani");
    // Bare file names, so the committed files merge from any folder.
    set_manifest_value(manifest, source_key, "kat.bin");
    for (int n = 1; n <= 3; ++n) {
        set_manifest_value(manifest, piece_key(n), "kat_" + std::to_string(n) + ".bin");
    }
    for (const char* name : {"kat.qorvani", "kat_1.bin", "kat_2.bin", "kat_3.bin"}) {
        fs::copy_file(dir.file(name), fs::path(out) / name, fs::copy_options::overwrite_existing);
    }
}

TEST_F(PasswordSplitTest, CommittedPiecesMergeToTheKnownFile) {
    // Copied from the test data into the temporary folder, since the merge removes the pieces and
    // the manifest.
    const fs::path data = fs::path(SUNDREL_ENGINE_TEST_DATA) / "password_split_kat";
    for (const char* name : {"kat.qorvani", "kat_1.bin", "kat_2.bin", "kat_3.bin"}) {
        fs::copy_file(data / name, dir.file(name));
    }
    const PieceManifest manifest = PieceManifest::load(dir.file("kat.qorvani"));
    // The committed set must have been written with the fixed parameters.
    EXPECT_EQ(manifest.value(key_parameters_key), key_parameters_text(fixed_parameters()));
    EXPECT_EQ(merge_with(dir.file("kat.qorvani"), {"Sundrel 测试密码"}), CommandOutcome::completed);
    EXPECT_EQ(prompter.texts(), std::vector<std::string>{messages::merge_done});
    EXPECT_TRUE(read_file(dir.file("kat.bin")) == known_answer_file());
    // Only kat.bin remains once the merge has removed the pieces and the manifest.
    EXPECT_EQ(folder().size(), 1u);
}

}  // namespace
}  // namespace sundrel::testing
