// sundrel-cli on pipes: split - cuts standard input by size, merge -o - writes the
// joined file to standard output, checked as it goes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/cli_run.h"
#include "tests/support/temp_dir.h"

namespace sundrel::testing {
namespace {

namespace fs = std::filesystem;

// -1 until set, and also when the shell ended by a signal rather than exiting.
struct ShellRun {
    int status = -1;
    std::string err;
};

class StreamCliTest : public ::testing::Test {
  public:
    // 700 KiB and 17 bytes (716817). -s 200 makes four pieces, -s 300 and -s 250 make three, -s
    // 100 makes eight, and -u M with -s 1 makes a single one.
    StreamCliTest() : content(random_bytes(700 * 1024 + 17, 5)) {
        write_file(work.file("source"), content);
        write_file(work.file("password"), "pipe dream\n");
        fs::create_directory(dir.file("set"));
    }

    // Runs `command` with sh in the work folder, the program as $CLI.
    ShellRun shell(const std::string& command) {
        // SUNDREL_CLI_PATH is a string literal joined to its neighbours at compile time. The
        // braces make 2> catch the stderr of the whole command, pipes included, while its stdout
        // stays the command's own.
        const std::string line = "cd '" + work.path() + "' && CLI='" SUNDREL_CLI_PATH "' && { " +
                                 command + "; } 2>'" + work.file("err") + "'";
        const int status = std::system(line.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(work.file("err"))};
    }
    std::string set(const std::string& name) const { return dir.file("set/" + name); }

    TempDir work;
    TempDir dir;
    const std::string content;
};

TEST_F(StreamCliTest, PipeRoundTrips) {
    struct Case {
        const char* name;
        std::string split;
        std::string merge;
        std::vector<std::string> pieces;
        const char* lose;  // removed before the merge; the recovery pieces rebuild it
    };
    const Case cases[] = {
        {"plain", "-s 200", "", {"photos_1.tar", "photos_4.tar"}, nullptr},
        {"numbered with sums",
         "-s 300 --name-style 001 --sums",
         "",
         {"photos.tar.001", "photos.tar.003", "photos.tar.sha256"},
         nullptr},
        {"recovery pieces", "-s 100 -r 2", "", {"photos_r2.qrec"}, "photos_3.tar"},
        {"password",
         "-s 250 --password-file password",
         "--password-file password",
         {"photos_3.tar"},
         nullptr},
        {"unit M, one piece", "-s 1 -u M", "", {"photos_1.tar"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // '-' reads standard input. A stream has no file name, so --name gives the set its name.
        const ShellRun split = shell("cat source | $CLI split - " + c.split +
                                     " --name photos.tar -o '" + dir.file("set") + "' >/dev/null");
        ASSERT_EQ(split.status, 0) << split.err;
        for (const std::string& piece : c.pieces) {
            EXPECT_TRUE(fs::exists(set(piece))) << piece;
        }
        if (c.lose != nullptr) {
            // Eight pieces with two recovery pieces, so the merge still succeeds with one piece
            // lost.
            fs::remove(set(c.lose));
        }
        const ShellRun merge =
            shell("$CLI merge '" + set("photos.qorvani") + "' -o - " + c.merge + " | cat > joined");
        ASSERT_EQ(merge.status, 0) << merge.err;
        EXPECT_EQ(read_file(work.file("joined")), content);
        // Nothing is deleted when the file went to a stream.
        EXPECT_TRUE(fs::exists(set("photos.qorvani")));
        for (const std::string& piece : c.pieces) {
            EXPECT_TRUE(fs::exists(set(piece))) << piece;
        }
        // No photos.tar appears in the set folder: the bytes went only to the pipe.
        EXPECT_FALSE(fs::exists(set("photos.tar")));
        // A fresh set folder for the next case.
        fs::remove_all(dir.file("set"));
        fs::create_directory(dir.file("set"));
    }
}

TEST_F(StreamCliTest, WithoutDirectoryTheSetGoesIntoTheWorkingDirectory) {
    const ShellRun split = shell("cat source | $CLI split - -s 400 --name a.bin >/dev/null");
    ASSERT_EQ(split.status, 0) << split.err;
    EXPECT_TRUE(fs::exists(work.file("a.qorvani")));
    // Without -o the set lands in the working folder: 409600 bytes in the first piece and the
    // remaining 307217 in the second.
    EXPECT_EQ(fs::file_size(work.file("a_1.bin")), 400u * 1024u);
    EXPECT_EQ(fs::file_size(work.file("a_2.bin")), content.size() - 400u * 1024u);
}

TEST_F(StreamCliTest, DamagedPieceEndsWithStatusOneAfterTheBytesAndKeepsEverything) {
    ASSERT_EQ(shell("cat source | $CLI split - -s 200 --name p.bin -o '" + dir.file("set") +
                    "' >/dev/null")
                  .status,
              0);
    std::string bytes = read_file(set("p_3.bin"));
    // One bit of the third piece's byte 10 is flipped, with the size unchanged.
    bytes[10] = static_cast<char>(bytes[10] ^ 1);
    write_file(set("p_3.bin"), bytes);
    const ShellRun merge = shell("$CLI merge '" + set("p.qorvani") + "' -o - > joined");
    EXPECT_EQ(merge.status, 1);
    EXPECT_NE(merge.err.find("p_3.bin\"已损坏"), std::string::npos) << merge.err;
    // Pieces 1 and 2 went out before the damage was found.
    EXPECT_EQ(read_file(work.file("joined")).substr(0, 400 * 1024), content.substr(0, 400 * 1024));
    // Nothing is removed after the failure, not even the undamaged last piece.
    for (const char* name : {"p.qorvani", "p_1.bin", "p_2.bin", "p_3.bin", "p_4.bin"}) {
        EXPECT_TRUE(fs::exists(set(name))) << name;
    }
}

// A stream's count is known only at its end, so its numbered names keep the 3 digits
// of the first and `cat NAME.*` takes them in order: 999 pieces are written and merge
// (the manifest records the style, so also without piece paths); a stream with bytes
// for a 1000th is refused before that piece, and what it wrote is removed.
TEST_F(StreamCliTest, NumberedStreamStopsBeforeItsNamesOutgrowThreeDigits) {
    // 999 KiB at -s 1 makes exactly 999 pieces of 1 KiB. "more" is one byte over and needs a
    // 1000th.
    const std::string most = random_bytes(999 * 1024, 9);
    write_file(work.file("most"), most);
    write_file(work.file("more"), most + "x");
    // --no-piece-paths leaves merge only the name style recorded in the manifest to find the
    // pieces.
    const std::string split_into_set =
        "$CLI split - -s 1 --name m.bin --name-style 001 --no-piece-paths -y -o '" +
        dir.file("set") + "'";
    const ShellRun split = shell(split_into_set + " < most >/dev/null");
    ASSERT_EQ(split.status, 0) << split.err;
    EXPECT_TRUE(fs::exists(set("m.bin.001")));
    EXPECT_TRUE(fs::exists(set("m.bin.999")));
    const ShellRun merge = shell("$CLI merge '" + set("m.qorvani") + "' -o - > joined");
    ASSERT_EQ(merge.status, 0) << merge.err;
    EXPECT_EQ(read_file(work.file("joined")), most);

    fs::remove_all(dir.file("set"));
    fs::create_directory(dir.file("set"));
    const ShellRun refused = shell(split_into_set + " < more >/dev/null");
    EXPECT_EQ(refused.status, 1);
    // The refusal names the limit of 999.
    EXPECT_NE(refused.err.find("最多分割为 999 个文件"), std::string::npos) << refused.err;
    // The pieces written before the refusal are removed, leaving the set folder empty.
    EXPECT_TRUE(fs::is_empty(dir.file("set")));
}

TEST_F(StreamCliTest, StreamSetJoinedByItsScript) {
    const ShellRun split = shell(
        "cat source | $CLI split - -s 150 --name-style 001 --sums "
        "--join-script --name photos.tar -o '" +
        dir.file("set") + "' >/dev/null");
    ASSERT_EQ(split.status, 0) << split.err;
    // The script runs from the work folder, not the set's, so it must find the pieces by its own
    // path.
    const ShellRun joined = shell("dash '" + set("photos.join.sh") + "' >/dev/null");
    ASSERT_EQ(joined.status, 0) << joined.err;
    EXPECT_EQ(read_file(set("photos.tar")), content);
    // The sums are checked as a recipient would check them, from inside the set folder.
    EXPECT_EQ(
        shell("cd '" + dir.file("set") + "' && sha256sum --quiet -c photos.tar.sha256").status, 0);
}

TEST_F(StreamCliTest, UsageErrors) {
    // Each must be refused as a usage error. The first asks for a count, which a stream knows only
    // at its end, and the third lacks --name.
    const std::vector<std::vector<std::string>> cases = {
        {"split", "-", "-n", "3", "--name", "x"},
        {"split", "-", "-k", "ab", "--name", "x"},
        {"split", "-", "-s", "10"},
        {"split", "-", "-s", "10", "--name", "a/b"},
        {"split", "-", "-s", "10", "--name", "x", "-e"},
        {"split", "-", "-s", "10", "--name", "x", "--trash"},
        {"split", "file", "-s", "10", "--name", "x"},
        {"merge", "x.qorvani", "-o", "out.bin"},
    };
    for (const auto& arguments : cases) {
        const CliRun run = run_cli(arguments, work.path());
        EXPECT_EQ(run.status, 2) << arguments[1] << " " << arguments[2];
    }
}

}  // namespace
}  // namespace sundrel::testing
