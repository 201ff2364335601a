// The piece checks through the real sundrel-cli. Sets split now record each piece's and
// recovery piece's XXH3-128 (32 hex digits, what xxh128sum prints) and the whole file's
// SHA-256; a committed set split when the piece checks were SHA-256 too (64 digits, in
// data/sha256_checks_set, with names relative to its folder) keeps merging, verifying
// and repairing.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/base/messages.h"
#include "engine/manifest/check_data.h"
#include "engine/manifest/piece_manifest.h"
#include "engine/manifest/recovery_keys.h"
#include "tests/support/cli_run.h"
#include "tests/support/temp_dir.h"

namespace sundrel::testing {
namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The digest the xxh128sum tool prints for a file.
std::string xxh128sum(const std::string& path) {
    // Reading the file from standard input means only the digest comes before the first space, and
    // that first word is what is returned.
    FILE* pipe = popen(("xxh128sum < '" + path + "'").c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "xxh128sum could not be started";
        return {};
    }
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        out += buffer;
    }
    // A nonzero status, such as the one from a missing xxh128sum, records a failure so a missing
    // tool isn't taken for a wrong digest.
    EXPECT_EQ(pclose(pipe), 0) << "xxh128sum failed on " << path;
    return out.substr(0, out.find(' '));
}

// The bytes of the committed set's file: old.bin, 10,000 bytes.
std::string committed_file() {
    std::string text;
    for (std::size_t i = 0; i < 10000; ++i) {
        // Byte i is i * 7 + i / 256, truncated to char. For example, byte 300 is 2100 + 1 = 2101,
        // which keeps 2101 mod 256 = 53. These bytes must match the committed old.bin exactly.
        text += static_cast<char>(i * 7 + (i >> 8));
    }
    return text;
}

class PieceChecksTest : public ::testing::Test {
  public:
    // Runs sundrel-cli against the test's folder, and relative names in the arguments, such as
    // data.qorvani, refer to files there.
    CliRun cli(const std::vector<std::string>& arguments) { return run_cli(arguments, dir.path()); }

    // The committed set, copied into the test's folder as old.qorvani and its files.
    void copy_committed_set() {
        // copy_file throws if a target already exists, so ADamagedPieceIsRefused removes every
        // file before the next case copies again.
        const fs::path data = fs::path(SUNDREL_CLI_TEST_DATA) / "sha256_checks_set";
        for (const char* name :
             {"old.qorvani", "old_1.bin", "old_2.bin", "old_3.bin", "old_r1.qrec"}) {
            fs::copy_file(data / name, dir.file(name));
        }
    }

    // Splits data.bin with the extra arguments; the source is then removed.
    void split(const std::string& content, const std::vector<std::string>& extra) {
        write_file(dir.file("data.bin"), content);
        std::vector<std::string> arguments{"split", "data.bin"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const CliRun run = cli(arguments);
        // ASSERT_EQ here returns only from split; the calling test keeps running.
        ASSERT_EQ(run.status, 0) << run.err;
        // With the source gone, merge must recreate data.bin from the pieces alone.
        fs::remove(dir.file("data.bin"));
    }

    static void flip(const std::string& path) {
        std::string bytes = read_file(path);
        // XOR with 0x10 changes one bit of the middle byte, so the size is unchanged and only a
        // content check can notice. The file must not be empty.
        bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x10);
        write_file(path, bytes);
    }

    // Maps each file in the folder to its bytes, so two snapshots compare the whole folder in one
    // step.
    std::map<std::string, std::string> folder() const { return folder_contents(dir.path()); }

    TempDir dir;
};

TEST_F(PieceChecksTest, TheCommittedSetOfSha256ChecksVerifiesRepairsAndMerges) {
    copy_committed_set();
    // The committed manifest must still hold SHA-256 digests, checked directly before the CLI
    // relies on them.
    const PieceManifest manifest = PieceManifest::load(dir.file("old.qorvani"));
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(manifest.value(piece_hash_key(n)),
                  sha256_of(read_file(dir.file("old_" + std::to_string(n) + ".bin"))));
    }
    EXPECT_EQ(manifest.value(std::string(recovery_keys::hash_prefix) + "1"),
              sha256_of(read_file(dir.file("old_r1.qrec"))));

    CliRun run = cli({"verify", "old.qorvani"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(contains(run.out, "All 3 pieces and 1 recovery pieces intact.")) << run.out;

    // A lost piece is rebuilt and checked against its SHA-256, byte for byte.
    const auto intact = folder();
    fs::remove(dir.file("old_2.bin"));
    run = cli({"repair", "old.qorvani"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // Two spaces follow REPAIRED, and the printed path is the full one that dir.file gives.
    EXPECT_TRUE(contains(run.out, "REPAIRED  " + dir.file("old_2.bin") + "\n")) << run.out;
    // The repaired folder must equal the intact snapshot, so the rebuilt piece has the original
    // bytes and nothing else was added.
    EXPECT_EQ(folder(), intact);

    // -y lets merge proceed without asking.
    run = cli({"merge", "old.qorvani", "-y"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(read_file(dir.file("old.bin")) == committed_file());
    // Only old.bin remains, so merge removed the manifest, the pieces and the recovery piece.
    EXPECT_EQ(folder().size(), 1u);
}

TEST_F(PieceChecksTest, NewSetsRecordXxh128OfEachPieceAndRoundTrip) {
    struct Case {
        const char* name;
        std::vector<std::string> split;
        bool password;  // given to split, verify and merge
        int pieces;
        int recovery;
        std::function<void()> harm;  // before the merge, which rebuilds what it did
    };
    TempDir keys;
    write_file(keys.file("password"), "a pass phrase\n");
    const std::vector<std::string> password{"--password-file", keys.file("password")};
    const std::string piece_1 = dir.file("data_1.bin");
    const std::string piece_3 = dir.file("data_3.bin");
    // The -s 40 case expects 4 pieces from the 153,607-byte content.
    const Case cases[] = {
        {"-n 3", {"-n", "3"}, false, 3, 0, nullptr},
        {"-n 4 -r 2, one piece lost and one damaged",
         {"-n", "4", "-r", "2"},
         false,
         4,
         2,
         [&] {
             fs::remove(piece_1);
             flip(piece_3);
         }},
        {"-s 40 with a password", {"-s", "40"}, true, 4, 0, nullptr},
    };
    // 150 KiB plus 7 bytes, so the size sits off any round boundary.
    const std::string content = random_bytes(150 * 1024 + 7, 19);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same password arguments go to split, verify and merge; an empty vector runs all
        // three without one.
        const std::vector<std::string> key = c.password ? password : std::vector<std::string>{};
        std::vector<std::string> arguments = c.split;
        arguments.insert(arguments.end(), key.begin(), key.end());
        split(content, arguments);
        const PieceManifest manifest = PieceManifest::load(dir.file("data.qorvani"));
        for (int n = 1; n <= c.pieces; ++n) {
            const std::string path = dir.file("data_" + std::to_string(n) + ".bin");
            const std::string recorded = manifest.value(piece_hash_key(n));
            // 32 hex digits is the length of an XXH3-128 digest; a SHA-256 record would be 64.
            EXPECT_EQ(recorded.size(), 32u) << recorded;
            EXPECT_EQ(recorded, xxh128sum(path));
        }
        for (int i = 1; i <= c.recovery; ++i) {
            const std::string path = dir.file("data_r" + std::to_string(i) + ".qrec");
            const std::string number = std::to_string(i);
            EXPECT_EQ(manifest.value(std::string(recovery_keys::hash_prefix) + number),
                      xxh128sum(path));
        }
        // Only sets without a password compare the recorded whole-file SHA-256 with the content's.
        if (!c.password) {
            // What a user compares with sha256sum.
            EXPECT_EQ(manifest.value(whole_hash_key), sha256_of(content));
        }
        std::vector<std::string> verify{"verify", "data.qorvani"};
        verify.insert(verify.end(), key.begin(), key.end());
        const CliRun checked = cli(verify);
        EXPECT_EQ(checked.status, 0) << checked.out << checked.err;

        // The harm comes after verify has passed, so with -r 2 the merge itself must rebuild one
        // lost piece and one flipped piece.
        if (c.harm) {
            c.harm();
        }
        std::vector<std::string> merge{"merge", "data.qorvani", "-y"};
        merge.insert(merge.end(), key.begin(), key.end());
        const CliRun merged = cli(merge);
        EXPECT_EQ(merged.status, 0) << merged.out << merged.err;
        EXPECT_TRUE(read_file(dir.file("data.bin")) == content);
        EXPECT_EQ(folder().size(), 1u);
        // Removing the only file left leaves the folder empty for the next case's split.
        fs::remove(dir.file("data.bin"));
    }
}

// A piece changed since the split is refused with the same message whichever hash its
// record holds; nothing is written or removed.
TEST_F(PieceChecksTest, ADamagedPieceIsRefused) {
    struct Case {
        const char* name;
        std::function<void(PieceChecksTest&)> make_set;
        std::string manifest;
        std::string damaged;
        const char* message_head;
        const char* message_tail;
    };
    // Each make_set it returns splits 9000 random bytes with the given arguments. arguments is
    // captured by value because the lambda outlives this call.
    const auto new_set = [](const std::vector<std::string>& arguments) {
        return [arguments](PieceChecksTest& t) { t.split(random_bytes(9000, 4), arguments); };
    };
    // The first two cases lose their only recovery piece, so the damage is found but can't be
    // repaired. The third never had one and gets the damaged-piece message instead.
    const Case cases[] = {
        {"committed set, SHA-256 checks, its recovery piece gone",
         [](PieceChecksTest& t) {
             t.copy_committed_set();
             fs::remove(t.dir.file("old_r1.qrec"));
         },
         "old.qorvani", "old_2.bin", messages::unrepairable_head, messages::unrepairable_tail},
        {"new set, XXH3-128 checks, its recovery piece gone",
         [&](PieceChecksTest& t) {
             new_set({"-n", "3", "-r", "1"})(t);
             fs::remove(t.dir.file("data_r1.qrec"));
         },
         "data.qorvani", "data_2.bin", messages::unrepairable_head, messages::unrepairable_tail},
        {"new set, XXH3-128 checks, no recovery pieces", new_set({"-n", "3"}), "data.qorvani",
         "data_2.bin", messages::piece_damaged_head, messages::piece_damaged_tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make_set(*this);
        flip(dir.file(c.damaged));
        // The snapshot is taken after the flip, so the check below proves that verify and merge
        // change nothing further.
        const auto before = folder();

        const CliRun verify = cli({"verify", c.manifest});
        EXPECT_EQ(verify.status, 1) << verify.out << verify.err;
        // Exit status 1 and a DAMAGED line naming the full path of the flipped piece.
        EXPECT_TRUE(contains(verify.out, "DAMAGED  " + dir.file(c.damaged) + "\n")) << verify.out;

        const CliRun merge = cli({"merge", c.manifest, "-y"});
        EXPECT_EQ(merge.status, 1) << merge.out << merge.err;
        EXPECT_TRUE(contains(merge.err, c.message_head + dir.file(c.damaged) + c.message_tail))
            << merge.err;
        EXPECT_EQ(folder(), before);
        // Clearing every file lets the next case split or copy into an empty folder.
        for (const auto& [path, bytes] : before) {
            fs::remove(path);
        }
    }
}

}  // namespace
}  // namespace sundrel::testing
