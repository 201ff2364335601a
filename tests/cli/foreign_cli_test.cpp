// Sets written by other tools, joined and checked by the real sundrel-cli.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/digest.h"
#include "engine/foreign_messages.h"
#include "engine/messages.h"
#include "tests/support/cli_run.h"
#include "tests/support/file_bits.h"
#include "tests/support/temp_dir.h"

namespace sundrel::testing {
namespace {

namespace fs = std::filesystem;

class ForeignCliTest : public ::testing::Test {
  protected:
    CliRun cli(const std::vector<std::string>& arguments) { return run_cli(arguments, dir.path()); }
    // A shell command in the test's folder; fails the test when it fails.
    void shell(const std::string& command) {
        ASSERT_EQ(std::system(("cd '" + dir.path() + "' && " + command).c_str()), 0) << command;
    }
    bool shell_succeeds(const std::string& command) {
        return std::system(("cd '" + dir.path() + "' && " + command + " >/dev/null 2>&1").c_str()) ==
               0;
    }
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
        std::string split;    // the split command, on data.bin
        std::string sums;     // the check data written
        std::string first;    // the piece handed to the merge
        std::string target;
        std::string check;    // the check of the result by coreutils, once named data.bin
    };
    const Case cases[] = {
        {"letters, prefix with a dot, the whole file's line", "split -b 1000 data.bin data.bin.",
         "sha256sum data.bin > SHA256SUMS", "data.bin.ab", "data.bin",
         "sha256sum -c --quiet --strict SHA256SUMS"},
        {"default prefix, grown past yz, pieces' lines", "split -b 40 data.bin",
         "sha256sum x* > pieces.sha256", "xaa", "x",
         "sha256sum -c --quiet --strict pieces.sha256"},
        {"digits, grown past 89", "split -d -b 300 data.bin part-",
         "sha256sum part-* data.bin > SHA256SUMS", "part-00", "part",
         "sha256sum -c --quiet --strict SHA256SUMS"},
        {"digits from 01", "split -d --numeric-suffixes=1 -b 7000 data.bin data.bin.",
         "sha256sum data.bin > SHA256SUMS", "data.bin.03", "data.bin",
         "sha256sum -c --quiet --strict SHA256SUMS"},
        {"three letters", "split -a 3 -b 5000 data.bin d_", "md5sum d_* data.bin > MD5SUMS", "d_aab", "d",
         "md5sum -c --quiet --strict MD5SUMS"},
    };
    const std::string content = random_bytes(30017, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            fs::remove(entry.path());
        }
        write_file(dir.file("data.bin"), content);
        shell(c.split);
        shell(c.sums);
        fs::remove(dir.file("data.bin"));
        const auto before = names();
        const CliRun run = cli({"merge", c.first});
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_TRUE(read_file(dir.file(c.target)) == content);
        auto after = names();
        after.erase(std::find(after.begin(), after.end(), c.target));
        EXPECT_EQ(after, before) << "the pieces are kept";
        if (c.target != "data.bin") {
            fs::rename(dir.file(c.target), dir.file("data.bin"));
        }
        EXPECT_TRUE(shell_succeeds(c.check));
        const CliRun verify = cli({"verify", c.first});
        EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
    }
}

TEST_F(ForeignCliTest, DamagedGappedAndExistingTargets) {
    const std::string content = random_bytes(9000, 5);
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
            crc->update(bytes_of(read_file(dir.file(name))));
            sfv += name + " " + crc->finish_hex() + "\n";
        }
        write_file(dir.file("film.sfv"), sfv);
        fs::remove(dir.file("film.mkv"));
    };

    // A gap: named, nothing written, nothing asked even with -y.
    set_up();
    fs::remove(dir.file("film.mkv.003"));
    auto before = names();
    CliRun run = cli({"merge", "film.mkv.001", "-y"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(std::string(messages::set_gap_head) + dir.file("film.mkv.003") +
                           messages::set_gap_tail),
              std::string::npos)
        << run.err;
    EXPECT_EQ(names(), before);
    EXPECT_EQ(cli({"verify", "film.mkv.001"}).status, 1);

    // A damaged piece: named, nothing written.
    set_up();
    std::string bytes = read_file(dir.file("film.mkv.004"));
    bytes[7] = static_cast<char>(bytes[7] ^ 0x20);
    write_file(dir.file("film.mkv.004"), bytes);
    before = names();
    run = cli({"merge", "film.mkv.002", "-y", "--delete-pieces"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(std::string(messages::piece_damaged_head) + dir.file("film.mkv.004") +
                           messages::piece_damaged_tail),
              std::string::npos)
        << run.err;
    EXPECT_EQ(names(), before);
    const CliRun verify = cli({"verify", "film.mkv.002"});
    EXPECT_EQ(verify.status, 1);
    EXPECT_NE(verify.out.find("DAMAGED  " + dir.file("film.mkv.004")), std::string::npos)
        << verify.out;
    EXPECT_NE(verify.out.find("OK  " + dir.file("film.mkv.005")), std::string::npos);

    // An existing target: No without a terminal, Yes with -y; then --delete-pieces
    // deletes the pieces the .sfv vouches for and keeps the .sfv.
    set_up();
    write_file(dir.file("film.mkv"), "mine");
    run = cli({"merge", "film.mkv.001"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(read_file(dir.file("film.mkv")), "mine");
    run = cli({"merge", "film.mkv.001", "-y", "--delete-pieces"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(read_file(dir.file("film.mkv")) == content);
    EXPECT_EQ(names(), (std::vector<std::string>{"film.mkv", "film.sfv"}));
}

TEST_F(ForeignCliTest, TargetOptionAndUsage) {
    const std::string content = random_bytes(5000, 9);
    write_file(dir.file("a.bin"), content);
    shell("split -n 3 a.bin piece_ && rm a.bin && mkdir out");
    // -o a folder: the set's name in it; -o a file: that name (outside: asked, -y).
    CliRun run = cli({"merge", "piece_aa", "-o", "out", "-y"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(read_file(dir.file("out/piece")) == content);
    run = cli({"merge", "piece_ab", "-o", "joined.bin"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(read_file(dir.file("joined.bin")) == content);
    // Options only a set without a manifest takes.
    write_file(dir.file("film.qorvani"), "[文件信息]\r\n");
    EXPECT_EQ(cli({"merge", "film.qorvani", "-o", "x"}).status, 2);
    EXPECT_EQ(cli({"merge", "film.qorvani", "--delete-pieces"}).status, 2);
    EXPECT_EQ(cli({"verify", "piece_aa", "-o", "x"}).status, 2);
}

}  // namespace
}  // namespace sundrel::testing
