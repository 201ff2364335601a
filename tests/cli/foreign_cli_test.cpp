// Sets written by other tools, joined and checked by the real sundrel-cli.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/digest.h"
#include "engine/base/foreign_messages.h"
#include "engine/base/messages.h"
#include "tests/support/cli_run.h"
#include "tests/support/file_bits.h"
#include "tests/support/temp_dir.h"

namespace sundrel::testing {
namespace {

namespace fs = std::filesystem;

// Runs sets written by coreutils and by hand through the program, all in one temporary folder.
class ForeignCliTest : public ::testing::Test {
  public:
    // The program runs with the test's folder as its working folder, so bare piece names resolve.
    CliRun cli(const std::vector<std::string>& arguments) { return run_cli(arguments, dir.path()); }
    // A shell command in the test's folder; fails the test when it fails.
    void shell(const std::string& command) {
        // Runs through the system shell after changing into the folder; an ASSERT failure ends
        // only this helper.
        ASSERT_EQ(std::system(("cd '" + dir.path() + "' && " + command).c_str()), 0) << command;
    }
    // Output is discarded; the result is true only for exit status 0.
    bool shell_succeeds(const std::string& command) {
        return std::system(
                   ("cd '" + dir.path() + "' && " + command + " >/dev/null 2>&1").c_str()) == 0;
    }
    // Sorted, so comparisons do not depend on the order the directory lists its entries.
    std::vector<std::string> names() const {
        std::vector<std::string> all;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            all.push_back(entry.path().filename().string());
        }
        std::sort(all.begin(), all.end());
        return all;
    }
    TempDir dir;
};

// coreutils split writes the set and sha256sum the check data; this program joins it
// and sha256sum -c agrees with the result.
TEST_F(ForeignCliTest, CoreutilsSplitSetsJoinAndCheckAgainstSha256sum) {
    struct Case {
        const char* name;
        std::string split;  // the split command, on data.bin
        std::string sums;   // the check data written
        std::string first;  // the piece handed to the merge
        std::string target;
        std::string check;  // the check of the result by coreutils, once named data.bin
    };
    const Case cases[] = {
        {"letters, prefix with a dot, the whole file's line", "split -b 1000 data.bin data.bin.",
         "sha256sum data.bin > SHA256SUMS", "data.bin.ab", "data.bin",
         "sha256sum -c --quiet --strict SHA256SUMS"},
        {"default prefix, grown past yz, pieces' lines", "split -b 40 data.bin",
         "sha256sum x* > pieces.sha256", "xaa", "x", "sha256sum -c --quiet --strict pieces.sha256"},
        {"digits, grown past 89", "split -d -b 300 data.bin part-",
         "sha256sum part-* data.bin > SHA256SUMS", "part-00", "part",
         "sha256sum -c --quiet --strict SHA256SUMS"},
        {"digits from 01", "split -d --numeric-suffixes=1 -b 7000 data.bin data.bin.",
         "sha256sum data.bin > SHA256SUMS", "data.bin.03", "data.bin",
         "sha256sum -c --quiet --strict SHA256SUMS"},
        {"three letters", "split -a 3 -b 5000 data.bin d_", "md5sum d_* data.bin > MD5SUMS",
         "d_aab", "d", "md5sum -c --quiet --strict MD5SUMS"},
    };
    // 30017 bytes: 31 pieces of 1000, 751 of 40 (more than the 676 two-letter names), 101 of 300
    // (more than 00 to 89), 5 of 7000 and 7 of 5000.
    const std::string content = random_bytes(30017, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            fs::remove(entry.path());
        }
        write_file(dir.file("data.bin"), content);
        shell(c.split);
        // Check data is written while data.bin still exists, so it describes the true bytes.
        shell(c.sums);
        // The merge must rebuild the file from the pieces alone.
        fs::remove(dir.file("data.bin"));
        const auto before = names();
        // Started from the case's piece; in two cases that is not the first piece.
        const CliRun run = cli({"merge", c.first});
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_TRUE(read_file(dir.file(c.target)) == content);
        auto after = names();
        // Taking the target out and comparing the rest shows the merge added only the target and
        // kept every piece.
        after.erase(std::find(after.begin(), after.end(), c.target));
        EXPECT_EQ(after, before) << "the pieces are kept";
        if (c.target != "data.bin") {
            // The check files name data.bin, so the result must carry that name for sha256sum or
            // md5sum to check it.
            fs::rename(dir.file(c.target), dir.file("data.bin"));
        }
        EXPECT_TRUE(shell_succeeds(c.check));
        // verify on the same set must agree that it is whole.
        const CliRun verify = cli({"verify", c.first});
        EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
    }
}

TEST_F(ForeignCliTest, DamagedGappedAndExistingTargets) {
    // 9000 bytes cut every 2000 gives five pieces, 001 to 004 of 2000 bytes and 005 of 1000,
    // matching the loop below.
    const std::string content = random_bytes(9000, 5);
    // Rebuilds the folder from scratch, so each scenario starts from a whole set with its .sfv.
    const auto set_up = [&] {
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            fs::remove(entry.path());
        }
        write_file(dir.file("film.mkv"), content);
        shell("split -a 3 -d -b 2000 --numeric-suffixes=1 film.mkv film.mkv.");
        std::string sfv;
        for (int n = 1; n <= 5; ++n) {
            const std::string name = "film.mkv.00" + std::to_string(n);
            auto crc = make_digest(DigestKind::crc32);
            // One CRC-32 per piece, written as the SFV line "name crc".
            crc->update(bytes_of(read_file(dir.file(name))));
            sfv += name + " " + crc->finish_hex() + "\n";
        }
        write_file(dir.file("film.sfv"), sfv);
        // Only the pieces and film.sfv remain.
        fs::remove(dir.file("film.mkv"));
    };

    // A gap: named, nothing written, nothing asked even with -y.
    set_up();
    // Piece 003 missing: a gap in the middle of the set.
    fs::remove(dir.file("film.mkv.003"));
    auto before = names();
    CliRun run = cli({"merge", "film.mkv.001", "-y"});
    EXPECT_EQ(run.status, 1);
    // The error names the missing piece by its full path.
    EXPECT_NE(run.err.find(std::string(messages::set_gap_head) + dir.file("film.mkv.003") +
                           messages::set_gap_tail),
              std::string::npos)
        << run.err;
    // No file is written or removed, even with -y.
    EXPECT_EQ(names(), before);
    EXPECT_EQ(cli({"verify", "film.mkv.001"}).status, 1);

    // A damaged piece: named, nothing written.
    set_up();
    std::string bytes = read_file(dir.file("film.mkv.004"));
    // Flips bit 0x20 of byte 7, so piece 004's CRC no longer matches the .sfv.
    bytes[7] = static_cast<char>(bytes[7] ^ 0x20);
    write_file(dir.file("film.mkv.004"), bytes);
    before = names();
    // Started from piece 002 and with --delete-pieces; the refusal must still delete nothing.
    run = cli({"merge", "film.mkv.002", "-y", "--delete-pieces"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(std::string(messages::piece_damaged_head) + dir.file("film.mkv.004") +
                           messages::piece_damaged_tail),
              std::string::npos)
        << run.err;
    EXPECT_EQ(names(), before);
    const CliRun verify = cli({"verify", "film.mkv.002"});
    EXPECT_EQ(verify.status, 1);
    // verify reports each piece: 004 damaged while 005 is still OK.
    EXPECT_NE(verify.out.find("DAMAGED  " + dir.file("film.mkv.004")), std::string::npos)
        << verify.out;
    EXPECT_NE(verify.out.find("OK  " + dir.file("film.mkv.005")), std::string::npos);

    // An existing target: No without a terminal, Yes with -y; then --delete-pieces
    // deletes the pieces the .sfv vouches for and keeps the .sfv.
    set_up();
    write_file(dir.file("film.mkv"), "mine");
    // Without -y and with no terminal, the existing target is kept and the merge fails.
    run = cli({"merge", "film.mkv.001"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(read_file(dir.file("film.mkv")), "mine");
    run = cli({"merge", "film.mkv.001", "-y", "--delete-pieces"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(read_file(dir.file("film.mkv")) == content);
    // All five pieces are gone and only the result and the .sfv are left.
    EXPECT_EQ(names(), (std::vector<std::string>{"film.mkv", "film.sfv"}));
}

// A fresh digest each call: one update over the whole string, then its hex.
std::string hex_of(DigestKind kind, const std::string& bytes) {
    auto digest = make_digest(kind);
    digest->update(bytes_of(bytes));
    return digest->finish_hex();
}

// The styles and check files the engine's table covers, once more through the program.
TEST_F(ForeignCliTest, SetsWithAndWithoutCheckFiles) {
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::string target;
        // The check file's name and text, given the pieces' bytes and the whole file's.
        std::function<std::pair<std::string, std::string>(const std::vector<std::string>&,
                                                          const std::string&)>
            check;
        std::function<void(ForeignCliTest&)> damage;
        int status;
        std::string message;  // a text the output holds; paths relative to the folder
    };
    // An empty name means no check file is written.
    const auto none = [](const std::vector<std::string>&, const std::string&) {
        return std::pair<std::string, std::string>{};
    };
    // A key=value .crc with CRLF lines giving the whole file's name, size (7000) and CRC-32.
    const auto crc = [](const std::vector<std::string>&, const std::string& whole) {
        return std::pair<std::string, std::string>{
            "v.crc", "filename=v.iso\r\nsize=" + std::to_string(whole.size()) +
                         "\r\ncrc32=" + hex_of(DigestKind::crc32, whole) + "\r\n"};
    };
    // One "hash *name" line per piece, numbered from n_1.txt, describing the undamaged bytes.
    const auto sha512 = [](const std::vector<std::string>& pieces, const std::string&) {
        std::string text;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            text +=
                hex_of(DigestKind::sha512, pieces[i]) + " *n_" + std::to_string(i + 1) + ".txt\n";
        }
        return std::pair<std::string, std::string>{"n.sha512", text};
    };
    const auto keep = [](ForeignCliTest&) {};
    const std::vector<std::string> volumes{"v.iso.001", "v.iso.002", "v.iso.003"};
    const std::vector<std::string> own{"n_1.txt", "n_2.txt", "n_3.txt"};
    const Case cases[] = {
        {"own pieces, no check data", own, "n.txt", none, keep, 0, messages::merge_done},
        {"own pieces, SHA-512 lines", own, "n.txt", sha512, keep, 0, messages::merge_done},
        {"own pieces, a gap", own, "n.txt", none,
         [](ForeignCliTest& t) { fs::remove(t.dir.file("n_2.txt")); }, 1,
         "/n_2.txt" + std::string(messages::set_gap_tail)},
        {"own pieces, one damaged against SHA-512", own, "n.txt", sha512,
         [](ForeignCliTest& t) { write_file(t.dir.file("n_3.txt"), "changed"); }, 1,
         "n_3.txt" + std::string(messages::piece_damaged_tail)},
        {"volumes, .crc", volumes, "v.iso", crc, keep, 0, messages::merge_done},
        {"volumes, .crc, pieces swapped", volumes, "v.iso", crc,
         [](ForeignCliTest& t) {
             // Swaps 001 and 002 through a temporary name: each volume stays intact, so only the
             // whole-file CRC can catch the changed order.
             fs::rename(t.dir.file("v.iso.001"), t.dir.file("tmp"));
             fs::rename(t.dir.file("v.iso.002"), t.dir.file("v.iso.001"));
             fs::rename(t.dir.file("tmp"), t.dir.file("v.iso.002"));
         },
         1, messages::whole_mismatch},
        {"volumes, malformed .crc: named, ignored", volumes, "v.iso", none,
         [](ForeignCliTest& t) { write_file(t.dir.file("v.crc"), "filename=v.iso\n"); }, 0,
         "v.crc" + std::string(messages::check_file_malformed_tail)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            fs::remove(entry.path());
        }
        const std::string whole = random_bytes(7000, 13);
        std::vector<std::string> bytes;
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            // substr clamps at the end: pieces of 2500, 2500 and 2000 bytes.
            bytes.push_back(whole.substr(i * 2500, 2500));
            write_file(dir.file(c.pieces[i]), bytes.back());
        }
        const auto [name, text] = c.check(bytes, whole);
        if (!name.empty()) {
            write_file(dir.file(name), text);
        }
        // The damage comes after the check file, so the check file still describes the true bytes.
        c.damage(*this);
        const auto before = names();
        const CliRun run = cli({"merge", c.pieces[0], "-y"});
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        EXPECT_NE((run.out + run.err).find(c.message), std::string::npos) << run.out << run.err;
        if (c.status == 0) {
            EXPECT_TRUE(read_file(dir.file(c.target)) == whole);
        } else {
            // A failed merge adds and removes no file.
            EXPECT_EQ(names(), before);
        }
    }
}

// One of our own pieces given with its manifest beside it: verify, repair and merge go
// through the manifest and its check data, as if it had been given.
TEST_F(ForeignCliTest, OwnPieceBesideItsManifestActsForIt) {
    const std::string content = random_bytes(30000, 5);
    write_file(dir.file("f.bin"), content);
    // The split writes f.qorvani beside the pieces, along with one recovery piece.
    ASSERT_EQ(cli({"split", "f.bin", "-n", "3", "-r", "1", "-y", "-q"}).status, 0);
    fs::remove(dir.file("f.bin"));
    // Given only a piece, verify still checks the whole set.
    EXPECT_EQ(cli({"verify", "f_2.bin"}).status, 0);
    fs::remove(dir.file("f_3.bin"));
    // Rebuilding f_3.bin needs the manifest's recovery data, reached from piece 1.
    const CliRun repaired = cli({"repair", "f_1.bin"});
    EXPECT_EQ(repaired.status, 0) << repaired.err;
    const CliRun merged = cli({"merge", "f_1.bin", "-y"});
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(read_file(dir.file("f.bin")), content);
    // After the merge the manifest is gone too.
    EXPECT_FALSE(fs::exists(dir.file("f.qorvani")));
}

TEST_F(ForeignCliTest, TargetOptionAndUsage) {
    const std::string content = random_bytes(5000, 9);
    write_file(dir.file("a.bin"), content);
    // Three chunks named piece_aa, piece_ab and piece_ac; the source is removed so the merges must
    // rebuild it.
    shell("split -n 3 a.bin piece_ && rm a.bin && mkdir out");
    // -o a folder: the set's name in it; -o a file: that name (outside: asked, -y).
    CliRun run = cli({"merge", "piece_aa", "-o", "out", "-y"});
    EXPECT_EQ(run.status, 0) << run.err;
    // A folder given to -o: the result takes the set's name, "piece", inside it.
    EXPECT_TRUE(read_file(dir.file("out/piece")) == content);
    // A file name given to -o: no -y is needed because joined.bin does not exist yet.
    run = cli({"merge", "piece_ab", "-o", "joined.bin"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(read_file(dir.file("joined.bin")) == content);
    // Options only a set without a manifest takes.
    write_file(dir.file("film.qorvani"), "[文件信息]\r\n");
    // For a set with a manifest, -o and --delete-pieces are rejected with status 2, apart from the
    // status 1 of a failed merge; verify takes no -o for any set.
    EXPECT_EQ(cli({"merge", "film.qorvani", "-o", "x"}).status, 2);
    EXPECT_EQ(cli({"merge", "film.qorvani", "--delete-pieces"}).status, 2);
    EXPECT_EQ(cli({"verify", "piece_aa", "-o", "x"}).status, 2);
}

}  // namespace
}  // namespace sundrel::testing
