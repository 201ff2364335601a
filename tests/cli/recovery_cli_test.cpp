// sundrel-cli with recovery pieces, run as a user would run it: split -r, merge after
// losses, verify's report and exit status, and repair.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/base/messages.h"
#include "tests/support/cli_run.h"
#include "tests/support/temp_dir.h"

namespace sundrel::testing {
namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class RecoveryCliTest : public ::testing::Test {
  protected:
    // 200 KiB and 33 bytes (204833 bytes). At -s 64 that is three full 65536-byte pieces and a
    // fourth of 8225 bytes.
    RecoveryCliTest() : content(random_bytes(200 * 1024 + 33, 21)) {}

    // The working directory is dir, so relative names in the arguments, such as data.qorvani,
    // resolve there.
    CliRun cli(const std::vector<std::string>& arguments) { return run_cli(arguments, dir.path()); }
    // The default names: data_N.bin for piece N and data_rI.qrec for recovery piece I, both
    // counted from 1.
    std::string piece(int n) const { return dir.file("data_" + std::to_string(n) + ".bin"); }
    std::string recovery(int i) const { return dir.file("data_r" + std::to_string(i) + ".qrec"); }

    // Splits data.bin with the extra arguments; the source is then removed.
    void split(const std::vector<std::string>& extra) {
        write_file(dir.file("data.bin"), content);
        std::vector<std::string> arguments{"split", "data.bin"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const CliRun run = cli(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        // With the source gone, the merge must rebuild data.bin from the set, and folder() then
        // shows whether only the result remains.
        fs::remove(dir.file("data.bin"));
    }

    static void flip(const std::string& path) {
        std::string bytes = read_file(path);
        // XOR 1 at a third of the file keeps the size, so the piece is found damaged only by its
        // hash.
        bytes[bytes.size() / 3] = static_cast<char>(bytes[bytes.size() / 3] ^ 1);
        write_file(path, bytes);
    }

    // What a case does to a set of ten pieces and two recovery pieces before the merge.
    struct Harm {
        // Piece numbers, 1 to 10.
        std::vector<int> deleted;
        // Piece numbers that get one bit flipped.
        std::vector<int> flipped;
        // Recovery piece numbers, 1 or 2, that get one bit flipped.
        std::vector<int> harmed_recovery;
    };
    // Splits `large` (not the fixture's content) that way, then harms the set.
    void split_ten_and_harm(const std::string& large, const Harm& harm) {
        write_file(dir.file("data.bin"), large);
        // Ten pieces and two recovery pieces: up to two lost or damaged files, whether pieces or
        // recovery pieces, can be rebuilt.
        ASSERT_EQ(cli({"split", "data.bin", "-n", "10", "-r", "2"}).status, 0);
        fs::remove(dir.file("data.bin"));
        // Deletions come first. No case both deletes and flips the same piece, since flip has to
        // read the file.
        for (const int n : harm.deleted) {
            fs::remove(piece(n));
        }
        for (const int n : harm.flipped) {
            flip(piece(n));
        }
        for (const int n : harm.harmed_recovery) {
            flip(recovery(n));
        }
    }

    // Maps each file in dir to its bytes. Comparing two maps checks that nothing was added,
    // removed or changed, and the keys serve as paths for fs::remove.
    std::map<std::string, std::string> folder() const { return folder_contents(dir.path()); }

    TempDir dir;
    const std::string content;
};

TEST_F(RecoveryCliTest, MergeRebuildsLostPiecesWithoutAsking) {
    struct Case {
        const char* name;
        std::vector<std::string> split;
        std::vector<int> deleted;
        std::vector<int> flipped;
        std::vector<std::string> merge;
    };
    // A separate folder, so the password file never counts among dir's files when only data.bin
    // should be left.
    TempDir keys;
    write_file(keys.file("password"), "a pass phrase\n");
    const std::vector<std::string> password{"--password-file", keys.file("password")};
    // In the enciphered case, -s 64 makes four pieces, and the deleted piece 4 is the short
    // 8225-byte last one. In the last case the password goes to both split and merge.
    const Case cases[] = {
        {"by count", {"-n", "5", "-r", "2"}, {1}, {4}, {}},
        {"by size, enciphered", {"-s", "64", "-e", "-r", "1"}, {4}, {}, {}},
        {"by count, with a password",
         {"-n", "4", "-r", "2", password[0], password[1]},
         {2},
         {3},
         password},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        split(c.split);
        for (const int n : c.deleted) {
            fs::remove(piece(n));
        }
        for (const int n : c.flipped) {
            flip(piece(n));
        }
        // No terminal and no -y: a question would be answered No.
        std::vector<std::string> arguments{"merge", "data.qorvani"};
        arguments.insert(arguments.end(), c.merge.begin(), c.merge.end());
        const CliRun merge = cli(arguments);
        EXPECT_EQ(merge.status, 0) << merge.err;
        // With no terminal, merge must rebuild without asking: no [y/N] prompt appears in its
        // output.
        EXPECT_FALSE(contains(merge.out, "[y/N]")) << merge.out;
        // The result names what was rebuilt, and what the recovery pieces still cover.
        EXPECT_TRUE(contains(merge.out, "已用恢复文件修复：")) << merge.out;
        EXPECT_TRUE(contains(merge.out, "还可修复的丢失或损坏文件数：")) << merge.out;
        EXPECT_EQ(read_file(dir.file("data.bin")), content);
        // Only data.bin is left: the pieces, the recovery pieces and the manifest are all gone
        // after a merge that rebuilt the set.
        EXPECT_EQ(folder().size(), 1u);
        fs::remove(dir.file("data.bin"));
    }
}

// Pieces larger than a block of the join and than a stripe of the rebuilding, so that
// every file is read in several parts: a file found damaged only while it is read (in
// the middle, or one the rebuilding reads) must never leave its bytes in the result.
TEST_F(RecoveryCliTest, MergeOfTenPiecesRebuildsWhateverTwoFilesAreLost) {
    // 28 MiB and 777 bytes: each of the ten pieces is near 2.8 MiB, so it is read in several
    // parts.
    const std::string large = random_bytes(std::size_t{28} * 1024 * 1024 + 777, 7);
    struct Case {
        const char* name;
        std::vector<int> deleted;          // pieces
        std::vector<int> flipped;          // pieces
        std::vector<int> harmed_recovery;  // recovery pieces, flipped
        std::vector<int> rebuilt;          // the pieces the result names
        // The number of further losses the result says could still be rebuilt: 2 minus the files
        // lost, recovery pieces included. A deleted piece plus a damaged recovery piece leaves 0.
        int spare;
    };
    // The two recovery-damage cases differ only in which recovery piece is flipped; in both, only
    // piece 3 is named as rebuilt and the spare count is 0. Rebuilt pieces are listed in ascending
    // order whatever order the harm came in, as the case with {7} deleted and {2} damaged shows.
    const Case cases[] = {
        {"two pieces deleted", {3, 7}, {}, {}, {3, 7}, 0},
        {"the first and the last deleted", {1, 10}, {}, {}, {1, 10}, 0},
        {"one piece deleted", {3}, {}, {}, {3}, 1},
        {"a piece deleted, one damaged after it", {3}, {5}, {}, {3, 5}, 0},
        {"a piece deleted, one damaged before it", {7}, {2}, {}, {2, 7}, 0},
        {"a piece deleted, the recovery piece read damaged", {3}, {}, {1}, {3}, 0},
        {"a piece deleted, the recovery piece not needed damaged", {3}, {}, {2}, {3}, 0},
        {"a piece damaged", {}, {6}, {}, {6}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        split_ten_and_harm(large, {c.deleted, c.flipped, c.harmed_recovery});
        const CliRun merge = cli({"merge", "data.qorvani"});
        EXPECT_EQ(merge.status, 0) << merge.err;
        // Builds the expected list with the separator between names: {2, 7} gives
        // data_2.bin、data_7.bin.
        std::string names;
        for (const int n : c.rebuilt) {
            names += (names.empty() ? "" : "、") + ("data_" + std::to_string(n) + ".bin");
        }
        // The trailing newline makes this match the whole list, not just its start.
        EXPECT_TRUE(contains(merge.out, messages::repaired_head + names + "\n")) << merge.out;
        EXPECT_TRUE(contains(merge.out, messages::spare_losses_head + std::to_string(c.spare)))
            << merge.out;
        // EXPECT_TRUE on == rather than EXPECT_EQ, so a mismatch doesn't print two 28 MiB strings.
        EXPECT_TRUE(read_file(dir.file("data.bin")) == large);
        // Only the joined file remains; the harmed pieces and the recovery pieces are gone too.
        EXPECT_EQ(folder().size(), 1u);
        fs::remove(dir.file("data.bin"));
    }
}

TEST_F(RecoveryCliTest, MergeOfTooManyLossesWritesNothing) {
    // 3 MiB and 5 bytes: ten pieces of about 300 KiB each.
    const std::string large = random_bytes(std::size_t{3} * 1024 * 1024 + 5, 8);
    struct Case {
        const char* name;
        std::vector<int> deleted;
        std::vector<int> flipped;
        std::vector<int> harmed_recovery;
        int named;  // the piece the refusal names: the first one lost
    };
    // The named piece is the lowest-numbered lost one, even when it was damaged rather than
    // deleted (1 in the third case). A damaged recovery piece is not the one named.
    const Case cases[] = {
        {"three pieces deleted", {2, 5, 9}, {}, {}, 2},
        // Only reading finds the third loss: the join must not keep what it made.
        {"two deleted, one damaged in the middle", {3, 7}, {5}, {}, 3},
        {"two deleted, a damaged one before them", {3, 7}, {1}, {}, 1},
        {"two deleted, a recovery piece damaged", {3, 7}, {}, {2}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        split_ten_and_harm(large, {c.deleted, c.flipped, c.harmed_recovery});
        // A snapshot before the merge: a refused merge must leave every file unchanged byte for
        // byte and add none, even after it had begun joining.
        const auto before = folder();
        const CliRun merge = cli({"merge", "data.qorvani"});
        EXPECT_EQ(merge.status, 1);
        EXPECT_TRUE(contains(
            merge.err, messages::unrepairable_head + piece(c.named) + messages::unrepairable_tail))
            << merge.err;
        EXPECT_EQ(folder(), before);
        // Since the folder equals the snapshot, removing every name in it leaves dir empty for the
        // next case.
        for (const auto& [name, bytes] : before) {
            fs::remove(name);
        }
    }
}

TEST_F(RecoveryCliTest, VerifyReportsRecoveryPiecesAndWhetherTheSetCanBeRepaired) {
    // Four pieces and two recovery pieces, harmed step by step below.
    split({"-n", "4", "-r", "2"});
    // The steps build on each other: each harm is added to what the earlier steps did, so their
    // order is part of the test.
    struct Step {
        const char* harm;
        std::function<void()> apply;
        int status;
        std::vector<std::string> lines;
    };
    // Status 0 when intact, 3 while still repairable, 1 once not. After the third step two files
    // are lost, using both recovery pieces (0 more); the fourth makes three, more than two
    // recovery pieces can rebuild.
    const Step steps[] = {
        {"nothing",
         [] {},
         0,
         {"OK  " + piece(4) + "\n", "OK  " + recovery(1) + "\n", "OK  " + recovery(2) + "\n",
          "All 4 pieces and 2 recovery pieces intact.\n"}},
        {"piece 2 deleted",
         [&] { fs::remove(piece(2)); },
         3,
         {"MISSING  " + piece(2) + "\n", "1 of 4 pieces and 0 of 2 recovery pieces",
          "1 more lost files could still be rebuilt"}},
        {"recovery piece 1 damaged",
         [&] { flip(recovery(1)); },
         3,
         {"DAMAGED  " + recovery(1) + "\n", "1 of 4 pieces and 1 of 2 recovery pieces",
          "0 more lost files"}},
        {"piece 4 damaged too",
         [&] { flip(piece(4)); },
         1,
         {"DAMAGED  " + piece(4) + "\n", "2 of 4 pieces and 1 of 2 recovery pieces",
          "Not repairable"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.harm);
        // The lambdas capture the fixture by reference to reach piece() and recovery().
        step.apply();
        const CliRun run = cli({"verify", "data.qorvani"});
        EXPECT_EQ(run.status, step.status) << run.out << run.err;
        for (const std::string& line : step.lines) {
            EXPECT_TRUE(contains(run.out, line)) << line << "\n" << run.out;
        }
    }
}

TEST_F(RecoveryCliTest, WithoutRecoveryPiecesDamageIsNeverRepairable) {
    split({"-n", "4"});
    fs::remove(piece(3));
    CliRun run = cli({"verify", "data.qorvani"});
    EXPECT_EQ(run.status, 1);
    // With no recovery pieces, verify's report doesn't mention recovery at all.
    EXPECT_FALSE(contains(run.out, "recovery")) << run.out;

    const auto before = folder();
    // repair is refused too and, like a refused merge, leaves the folder exactly as it was.
    run = cli({"repair", "data.qorvani"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(
        contains(run.err, messages::unrepairable_head + piece(3) + messages::unrepairable_tail))
        << run.err;
    EXPECT_EQ(folder(), before);
}

TEST_F(RecoveryCliTest, RepairRestoresLostFilesThatThenPassVerify) {
    split({"-n", "4", "-r", "2"});
    // Taken before any harm, so the comparison after repair proves that both the piece and the
    // recovery piece came back byte for byte.
    const auto intact = folder();
    fs::remove(piece(1));
    flip(recovery(2));

    const CliRun repair = cli({"repair", "data.qorvani"});
    EXPECT_EQ(repair.status, 0) << repair.err;
    EXPECT_TRUE(contains(repair.out, "REPAIRED  " + piece(1) + "\n")) << repair.out;
    EXPECT_TRUE(contains(repair.out, "REPAIRED  " + recovery(2) + "\n")) << repair.out;
    EXPECT_EQ(folder(), intact);
    EXPECT_EQ(cli({"verify", "data.qorvani"}).status, 0);

    // Nothing left to repair.
    const CliRun again = cli({"repair", "data.qorvani"});
    EXPECT_EQ(again.status, 0);
    EXPECT_TRUE(contains(again.out, "All 4 pieces and 2 recovery pieces intact.")) << again.out;
}

TEST_F(RecoveryCliTest, RepairOfTooManyLossesChangesNothing) {
    // One recovery piece against two losses, a damaged piece 2 and a deleted piece 3. The refusal
    // names piece 2, the lowest-numbered loss.
    split({"-n", "4", "-r", "1"});
    flip(piece(2));
    fs::remove(piece(3));
    const auto before = folder();
    const CliRun run = cli({"repair", "data.qorvani"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(
        contains(run.err, messages::unrepairable_head + piece(2) + messages::unrepairable_tail))
        << run.err;
    EXPECT_EQ(folder(), before);
}

TEST_F(RecoveryCliTest, RepairPutsAPieceBesideTheManifestWhenItsFolderIsGone) {
    fs::create_directory(dir.file("a"));
    write_file(dir.file("a/data.bin"), content);
    // The pieces are written into a, beside the source.
    ASSERT_EQ(cli({"split", "a/data.bin", "-n", "3", "-r", "1"}).status, 0);
    fs::remove(dir.file("a/data.bin"));
    // The piece's bytes, kept to compare with what repair rebuilds.
    const std::string restored = read_file(dir.file("a/data_2.bin"));
    // Renaming a to b removes the folder the set was made in, so repair must write the lost piece
    // beside the manifest in b.
    fs::rename(dir.file("a"), dir.file("b"));
    fs::remove(dir.file("b/data_2.bin"));

    const CliRun run = cli({"repair", "b/data.qorvani"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(dir.file("b/data_2.bin")), restored);
    // repair does not recreate the old folder.
    EXPECT_FALSE(fs::exists(dir.file("a")));
}

TEST_F(RecoveryCliTest, RecoveryCountsAndUsage) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string err;  // a part of it
    };
    // -n 250 with -r 6 is valid usage but too many files in all, so it is refused with status 1,
    // not 2. 9999999999 is above the 32-bit range and gets the same message as a non-number.
    const Case cases[] = {
        {{"split", "data.bin", "-n", "3", "-r"}, 2, "option -r needs a value"},
        {{"split", "data.bin", "-n", "3", "-r", "x"}, 2, "option -r needs a number"},
        {{"split", "data.bin", "-n", "3", "-r", "-1"}, 2, "option -r needs a number"},
        {{"split", "data.bin", "-n", "250", "-r", "6", "-y"}, 1, messages::too_many_fragments},
        {{"split", "data.bin", "-n", "3", "-r", "9999999999"}, 2, "option -r needs a number"},
        {{"repair"}, 2, "repair needs a manifest"},
        {{"repair", "a.qorvani", "b.qorvani"}, 2, "one manifest is expected"},
        {{"repair", "-y", "a.qorvani"}, 2, "unknown option -y"},
    };
    for (const Case& c : cases) {
        // The last argument tells the cases apart in a failure's trace.
        SCOPED_TRACE(c.arguments.back());
        // Written before each case, so a refusal that wrote any file would show in the count
        // below.
        write_file(dir.file("data.bin"), content);
        const CliRun run = cli(c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_TRUE(contains(run.err, c.err)) << run.err;
        // Refused before anything is written.
        EXPECT_EQ(folder().size(), 1u);
    }
    // -r 0 writes none.
    const CliRun none = cli({"split", "data.bin", "-n", "3", "-r", "0"});
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_FALSE(fs::exists(recovery(1)));
    // --help must list the repair command with its argument.
    EXPECT_TRUE(contains(cli({"--help"}).out, "repair MANIFEST"));
}

}  // namespace
}  // namespace sundrel::testing
