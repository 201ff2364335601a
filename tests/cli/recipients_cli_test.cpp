// Sets for recipients without this program, through the real sundrel-cli: pieces
// named NAME.ext.001 …, the sha256sum file and the join script, each used as the
// recipient would use them (cat + sha256sum -c, the script under dash and bash), on
// good and damaged sets.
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

// Runs a command line with sh; its exit status.
int shell(const std::string& command) {
    // std::system gives a wait status, not the exit code. A shell ended by a signal maps to -1,
    // which no test expects as an exit code.
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The single quotes keep the space in "my film" and any other shell character literal, so each
// path stays one word for sh.
std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

class RecipientsCliTest : public ::testing::Test {
  public:
    // 300 KiB and 5 bytes (307205) divides evenly into neither 4 pieces (76801.25) nor 12, so the
    // pieces can't all be the same size.
    RecipientsCliTest() : content(random_bytes(300 * 1024 + 5, 8)) {}

    // Splits "my film.mkv" into `count` numbered pieces with sums and join scripts; the
    // source is then removed.
    void split(const std::string& count = "4", const std::vector<std::string>& extra = {}) {
        // The source is written again on each call because the end of this method removes it, and
        // several tests split more than once.
        write_file(dir.file("my film.mkv"), content);
        std::vector<std::string> arguments{
            "split", "my film.mkv", "-n", count, "--name-style", "001", "--sums", "--join-script"};
        // Extra options go after the fixed ones, as the last words of the command line.
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const CliRun run = run_cli(arguments, dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        // With the source gone, every join must rebuild target() from the set alone. Tests can
        // then check that a refused join leaves no file at that path.
        fs::remove(dir.file("my film.mkv"));
    }
    // "00" plus the number gives three digits only for 1 to 9: piece(3) is "my film.mkv.003".
    // Later pieces, such as .007, are named in full.
    std::string piece(int n) const { return dir.file("my film.mkv.00" + std::to_string(n)); }
    std::string target() const { return dir.file("my film.mkv"); }
    // The sh script run from another folder, as `SHELL path`; its exit status.
    int run_script(const std::string& shell_name, const std::string& path_prefix = {}) {
        // Starting in / means the script can find the set only through its own path. The prefix
        // sits before the shell's name, so a "PATH=... " assignment applies to that one command.
        // Stderr goes to the log, where tests look for the script's messages.
        return shell("cd / && " + path_prefix + shell_name + " " +
                     quoted(dir.file("my film.join.sh")) + " >/dev/null 2>" +
                     quoted(log.file("err")));
    }
    static void flip(const std::string& path) {
        std::string bytes = read_file(path);
        // Flipping one bit (value 4) of the middle byte keeps the piece's size, so only a hash
        // check, not a size check, can catch it.
        bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 4);
        write_file(path, bytes);
    }

    TempDir dir;
    // A folder apart from the set, so the log never becomes part of what the script reads or what
    // a cleanup of the set removes.
    TempDir log;
    // Fixed for the whole test: every split in a loop writes the same bytes, and each join is
    // compared with them.
    const std::string content;
};

TEST_F(RecipientsCliTest, SetHasNumberedPiecesSumsAndScripts) {
    split();
    for (int n = 1; n <= 4; ++n) {
        EXPECT_TRUE(fs::exists(piece(n))) << n;
    }
    // Under the 001 style no piece takes the NAME_N.ext form.
    EXPECT_FALSE(fs::exists(dir.file("my film_1.mkv")));
    EXPECT_TRUE(fs::exists(dir.file("my film.mkv.sha256")));
    EXPECT_TRUE(fs::exists(dir.file("my film.join.cmd")));
    // Only the owner's execute bit is checked: the recipient must be able to run the sh script
    // directly.
    const auto mode = fs::status(dir.file("my film.join.sh")).permissions();
    EXPECT_NE(mode & fs::perms::owner_exec, fs::perms::none);
}

TEST_F(RecipientsCliTest, JoinedByThisProgramAlsoWithoutPiecePaths) {
    // Both ways of recording the set are tried. With piece paths in the manifest, and with
    // --no-piece-paths without them, when merge must find the pieces by their numbered names.
    for (const bool paths : {true, false}) {
        SCOPED_TRACE(paths);
        split("4",
              paths ? std::vector<std::string>{} : std::vector<std::string>{"--no-piece-paths"});
        // The manifest is named from the stem, "my film", not from the full file name.
        const CliRun run = run_cli({"merge", "my film.qorvani"}, dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(read_file(target()), content);
        // The numbered names are the set's own: every piece goes, none is left as a
        // stranger's file.
        for (int n = 1; n <= 4; ++n) {
            EXPECT_FALSE(fs::exists(piece(n))) << n;
        }
        EXPECT_EQ(run.out.find("未删除"), std::string::npos) << run.out;
        // The joined file has the source's name, so it goes before the next round writes the
        // source there again.
        fs::remove(target());
    }
}

TEST_F(RecipientsCliTest, JoinedByCatAndCheckedBySha256sum) {
    // Twelve pieces run from .001 to .012. With every suffix three digits long, the shell's sorted
    // glob '0*' puts them in numeric order (.009 before .010).
    split("12");
    const std::string folder = quoted(dir.path());
    // The sum file lists the joined file as well as the pieces. --quiet prints only failures, and
    // status 0 means every entry matched.
    ASSERT_EQ(shell("cd " + folder +
                    " && cat 'my film.mkv.'0* > 'my film.mkv' && "
                    "sha256sum --quiet -c 'my film.mkv.sha256'"),
              0);
    EXPECT_EQ(read_file(target()), content);
    // A damaged piece is named by the check.
    fs::remove(target());
    flip(dir.file("my film.mkv.007"));
    // --ignore-missing is needed because the joined file, which the sum file also names, was just
    // removed. The failure lines go to the log.
    EXPECT_NE(shell("cd " + folder +
                    " && sha256sum --quiet --ignore-missing -c "
                    "'my film.mkv.sha256' >" +
                    quoted(log.file("out")) + " 2>&1"),
              0);
    // sha256sum reports a mismatch as "NAME: FAILED".
    EXPECT_NE(read_file(log.file("out")).find("my film.mkv.007: FAILED"), std::string::npos);
}

TEST_F(RecipientsCliTest, ScriptJoinsGoodSetsUnderDashAndBash) {
    // The same script runs under dash, a strict POSIX sh, and under bash.
    for (const char* sh : {"dash", "bash"}) {
        SCOPED_TRACE(sh);
        split();
        // On failure the script's stderr is printed.
        ASSERT_EQ(run_script(sh), 0) << read_file(log.file("err"));
        EXPECT_EQ(read_file(target()), content);
        // The pieces stay: the recipient decides.
        EXPECT_TRUE(fs::exists(piece(4)));
        // Removed so that the second shell's run does not meet an existing target, which the
        // script refuses (see ScriptNeverOverwrites).
        fs::remove(target());
    }
}

TEST_F(RecipientsCliTest, ScriptRefusesBadSetsAndLeavesNoTarget) {
    struct Case {
        const char* name;
        // A plain function pointer: the captureless lambdas below convert to it, and the fixture
        // reference gives them piece(), dir and content.
        void (*damage)(RecipientsCliTest&);
        // A part of the script's stderr, not the whole of it.
        const char* said;
    };
    const Case cases[] = {
        {"a flipped byte", [](RecipientsCliTest& t) { flip(t.piece(3)); },
         "my film.mkv.003 is damaged: its SHA-256 differs."},
        {"a missing piece", [](RecipientsCliTest& t) { fs::remove(t.piece(2)); },
         "my film.mkv.002 is missing."},
        {"a short piece",
         [](RecipientsCliTest& t) { fs::resize_file(t.piece(4), fs::file_size(t.piece(4)) - 1); },
         "my film.mkv.004 is damaged"},
        // The joined file's own check: what the script wrote is removed.
        {"a whole-file record that doesn't match",
         [](RecipientsCliTest& t) {
             const std::string path = t.dir.file("my film.join.sh");
             std::string text = read_file(path);
             const std::string hash = sha256_of(t.content);
             // rfind takes the last copy of the whole file's hash in the script. 64 zeros keep the
             // record's length, so only its value disagrees. A script without the hash would make
             // rfind return npos and replace throw std::out_of_range.
             text.replace(text.rfind(hash), hash.size(), std::string(64, '0'));
             write_file(path, text);
         },
         "was not joined: the joined file does not match the original."},
    };
    // Every case runs under both shells: eight runs, each on a fresh set.
    for (const char* sh : {"dash", "bash"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(sh) + ": " + c.name);
            split();
            c.damage(*this);
            // Status 1 is the script's refusal; its message goes to the log.
            EXPECT_EQ(run_script(sh), 1);
            EXPECT_NE(read_file(log.file("err")).find(c.said), std::string::npos)
                << read_file(log.file("err"));
            // This holds in all four cases, whether the refusal came before or after the script
            // began writing.
            EXPECT_FALSE(fs::exists(target()));
            // Every entry (pieces, sums and both scripts) is removed so the next split starts in
            // an empty folder. The set holds only files, which fs::remove can delete.
            for (const auto& entry : fs::directory_iterator(dir.path())) {
                fs::remove(entry.path());
            }
        }
    }
}

TEST_F(RecipientsCliTest, ScriptNeverOverwrites) {
    split();
    // A file of the recipient's own, already at the joined file's path.
    write_file(target(), "mine");
    EXPECT_EQ(run_script("dash"), 1);
    EXPECT_EQ(read_file(target()), "mine");
    EXPECT_NE(read_file(log.file("err")).find("already exists"), std::string::npos);
}

// Where sha256sum isn't installed the script still joins, checking sizes.
TEST_F(RecipientsCliTest, ScriptWithoutSha256sumChecksSizes) {
    split();
    TempDir bin;
    // bin holds only these five tools. With PATH set to it, sha256sum can't be found, so the
    // script takes its size-only route.
    for (const char* tool : {"dirname", "wc", "tr", "cat", "rm"}) {
        fs::create_symlink(std::string("/usr/bin/") + tool, bin.file(tool));
    }
    // An assignment before the command sets PATH for that one command. dash itself is named by
    // full path, since bin doesn't hold it.
    const std::string path = "PATH=" + quoted(bin.path()) + " ";
    ASSERT_EQ(run_script("/usr/bin/dash", path), 0) << read_file(log.file("err"));
    EXPECT_EQ(read_file(target()), content);
    EXPECT_NE(read_file(log.file("err")).find("only the sizes are checked"), std::string::npos);
    fs::remove(target());
    // Ten bytes is far below the recorded size, so the size check alone refuses the set.
    fs::resize_file(piece(1), 10);
    EXPECT_EQ(run_script("/usr/bin/dash", path), 1);
    EXPECT_FALSE(fs::exists(target()));
}

TEST_F(RecipientsCliTest, JoinScriptWithEncryptionIsAUsageError) {
    // x.bin is never written, so the usage error, with status 2, must come before any attempt to
    // read a source.
    write_file(dir.file("p"), "secret\n");
    // -e alone and a password file both make enciphered pieces, which the join script can't
    // decipher.
    for (const std::vector<std::string>& cipher :
         {std::vector<std::string>{"-e"}, std::vector<std::string>{"--password-file", "p"}}) {
        std::vector<std::string> arguments{"split", "x.bin", "-n", "2", "--join-script"};
        arguments.insert(arguments.end(), cipher.begin(), cipher.end());
        const CliRun run = run_cli(arguments, dir.path());
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("can't decipher"), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace sundrel::testing
