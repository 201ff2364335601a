// The engine's split of a stream of unknown length and its merge into a stream: every
// kind of set a stream can make comes back byte for byte, and a stream merge that finds
// a fault keeps every file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "engine/base/messages.h"
#include "engine/password/key_parameters.h"
#include "tests/engine/engine_fixture.h"

namespace sundrel::testing {
namespace {

namespace fs = std::filesystem;

// A pipe's bytes: no length until the end.
class MemoryStream : public ImageStream {
  public:
    explicit MemoryStream(std::string bytes) : bytes_(std::move(bytes)) {}
    // -1 stands for a length not known until the end, as with a pipe.
    std::int64_t length() const override { return -1; }
    bool next(std::span<std::uint8_t> out) override {
        const auto given = next_some(out);
        return given && *given == out.size();
    }
    std::optional<std::size_t> next_some(std::span<std::uint8_t> out) override {
        // After the last byte count is 0, so next_some reports an empty read rather than a
        // failure; only next() turns that into false.
        const std::size_t count = std::min(out.size(), bytes_.size() - taken_);
        std::memcpy(out.data(), bytes_.data() + taken_, count);
        taken_ += count;
        return count;
    }

  private:
    std::string bytes_;
    std::size_t taken_ = 0;
};

// What a merge writes into standard output.
class MemoryOutput : public OutputFile {
  public:
    const std::string& path() const override { return path_; }
    bool write(std::span<const std::uint8_t> bytes) override {
        // Every write is kept in bytes_, so a test can compare the whole merged output with the
        // content it split.
        bytes_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return true;
    }
    // finish only records that it was called; the fault test checks that a stopped merge never
    // gets this far.
    bool finish(bool) override {
        finished_ = true;
        return true;
    }
    std::string bytes_;
    bool finished_ = false;

  private:
    std::string path_ = "-";
};

// The interactive limits keep key derivation quick in the cases that use a password.
KeyParameters fast_parameters() {
    KeyParameters parameters;
    parameters.opslimit = interactive_opslimit;
    parameters.memlimit = interactive_memlimit;
    return parameters;
}

class StreamSplitTest : public EngineTest {
  public:
    // Splits `content` as a stream named s.bin into pieces of `size_kb` KB.
    CommandOutcome split_stream(const std::string& content, const char* size_kb,
                                bool password = false) {
        // The stream lives on this frame and request keeps only its address, so split_file must be
        // done with it before this method returns.
        MemoryStream stream(content);
        SplitRequest request;
        request.source_path = dir.file("s.bin");
        request.save_directory = dir.path();
        request.mode = SplitMode::by_size;
        request.size_text = size_kb;
        request.unit_factor = unit_kb;
        request.input_stream = &stream;
        if (password) {
            request.with_password = true;
            request.key_parameters = fast_parameters();
            // The same text twice, so any repeated entry of the password matches.
            prompter.give_passwords({"stream secret", "stream secret"});
        }
        // Any question the split asks is answered no.
        prompter.answer_always(false);
        return split_file(request, context());
    }
    // The manifest lies beside the pieces and is named after the stem of s.bin.
    std::string manifest() const { return dir.file("s.qorvani"); }
};

TEST_F(StreamSplitTest, StreamSetsMergeBackIntoFileAndStream) {
    struct Case {
        const char* name;
        std::size_t length;
        const char* size_kb;
        bool password;
        int recovery;
        bool numbered;
        const char* lose;  // a piece removed before the merges
    };
    // Sizes are in KB of 1024 bytes, as the second case shows: 2 MiB in 1024 KB pieces makes
    // exactly two. In the first case 5 MiB + 3 = 5,242,883 bytes in pieces of 1,536,000 gives
    // three full pieces and a fourth of 634,883. The lost pieces are named in each set's naming
    // style: s.bin.003 for numbered pieces, s_2.bin otherwise.
    const Case cases[] = {
        {"pieces of one size, the last shorter", 5 * 1024 * 1024 + 3, "1500", false, 0, false,
         nullptr},
        {"exactly two pieces", 2 * 1024 * 1024, "1024", false, 0, false, nullptr},
        {"one piece", 1000, "4", false, 0, false, nullptr},
        {"password, across the 4 MiB blocks", 9 * 1024 * 1024 + 11, "2000", true, 0, false,
         nullptr},
        {"password, exactly one block", 4 * 1024 * 1024, "1024", true, 0, false, nullptr},
        {"recovery pieces rebuild a lost piece", 3 * 1024 * 1024 + 5, "700", false, 2, true,
         "s.bin.003"},
        {"password and recovery", 2 * 1024 * 1024 + 99, "512", true, 1, false, "s_2.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeding with the length gives each case different bytes.
        const std::string content = random_bytes(c.length, static_cast<std::uint32_t>(c.length));
        // options outlive a loop pass, so both settings are set anew for every case.
        options.options().recovery_pieces = c.recovery;
        options.options().numbered_pieces = c.numbered;
        ASSERT_EQ(split_stream(content, c.size_kb, c.password), CommandOutcome::completed)
            << prompter.last_text();
        // Removing a piece means the recovery pieces have to rebuild it for both merges to
        // succeed.
        if (c.lose != nullptr) {
            ASSERT_TRUE(fs::remove(dir.file(c.lose)));
        }
        // Each merge asks for the password once, so one answer is queued before each.
        if (c.password) {
            prompter.give_passwords({"stream secret"});
        }
        MemoryOutput out;
        ASSERT_EQ(merge_to_stream(manifest(), out, context()), CommandOutcome::completed)
            << prompter.last_text();
        EXPECT_TRUE(out.finished_);
        EXPECT_TRUE(out.bytes_ == content);
        // A merge into a stream leaves the manifest in place, so the file merge below can still
        // use it.
        EXPECT_TRUE(fs::exists(manifest()));
        if (c.password) {
            prompter.give_passwords({"stream secret"});
        }
        // From here on every question is answered yes, so the file merge can go ahead.
        prompter.answer_always(true);
        ASSERT_EQ(merge(manifest()), CommandOutcome::completed) << prompter.last_text();
        EXPECT_TRUE(read_file(dir.file("s.bin")) == content);
        // Emptying the folder keeps one case's pieces and manifest from meeting the next case's
        // names.
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            fs::remove(entry.path());
        }
    }
}

TEST_F(StreamSplitTest, EmptyStreamLeavesNothing) {
    // Nothing to split: the split stops with count_wrong and writes no file.
    EXPECT_EQ(split_stream("", "10"), CommandOutcome::stopped);
    EXPECT_EQ(prompter.last_text(), messages::count_wrong);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(StreamSplitTest, TooManyPiecesForTheRecoveryPiecesLeavesNothing) {
    options.options().recovery_pieces = 10;
    // 250 KB in 1 KB pieces makes 250 pieces; adding 10 recovery pieces is refused as too many
    // fragments before any file is made.
    EXPECT_EQ(split_stream(random_bytes(250 * 1024), "1"), CommandOutcome::stopped);
    EXPECT_EQ(prompter.last_text(), messages::too_many_fragments);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(StreamSplitTest, StreamMergeThatFindsAFaultKeepsEveryFile) {
    const std::string content = random_bytes(3 * 1024 * 1024, 3);
    ASSERT_EQ(split_stream(content, "1024"), CommandOutcome::completed);
    std::string piece = read_file(dir.file("s_2.bin"));
    // Flipping one bit of the second of three pieces is enough to make the stream merge stop at
    // it.
    piece[5] = static_cast<char>(piece[5] ^ 0x10);
    write_file(dir.file("s_2.bin"), piece);
    MemoryOutput out;
    EXPECT_EQ(merge_to_stream(manifest(), out, context()), CommandOutcome::stopped);
    EXPECT_EQ(prompter.last_text(), std::string(messages::piece_damaged_head) +
                                        dir.file("s_2.bin") + messages::piece_damaged_tail);
    // Bytes of the first piece may already have gone out, but the output is never finished.
    EXPECT_FALSE(out.finished_);
    for (const char* name : {"s.qorvani", "s_1.bin", "s_2.bin", "s_3.bin"}) {
        EXPECT_TRUE(fs::exists(dir.file(name))) << name;
    }
    // Not even the target file is made when the damage is found.
    EXPECT_FALSE(fs::exists(dir.file("s.bin")));
}

}  // namespace
}  // namespace sundrel::testing
