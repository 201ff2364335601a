// sundrel-cli with a password, run as a user would run it, without a terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/base/messages.h"
#include "engine/manifest/check_data.h"
#include "engine/manifest/manifest_value.h"
#include "engine/manifest/piece_manifest.h"
#include "engine/password/password_manifest.h"
#include "foundation/gbk_text.h"
#include "foundation/profile_file.h"
#include "tests/support/cli_run.h"
#include "tests/support/temp_dir.h"

namespace sundrel::testing {
namespace {

namespace fs = std::filesystem;

// Runs sundrel-cli as a child through run_cli inside a temporary folder, with the password files
// kept in a second temporary folder. It checks exit codes, standard output and error, and the
// folder's full contents before and after each run. The fixture writes a right password file and a
// wrong one that differs only in the case of one letter. folder maps each file name to its bytes,
// so a test can assert that a failed command changed nothing, and edit rewrites one manifest key.
// Tests cover round trips, failed merges, refused splits, usage errors, verify output, and the
// recorded file-check method of committed sets.
class CliPasswordTest : public ::testing::Test {
  public:
    CliPasswordTest() {
        // The two files differ in a single byte, the case of the last letter, so the wrong
        // password is as close to the right one as possible.
        write_file(keys.file("right"), "s3cret pass phrase\n");
        write_file(keys.file("wrong"), "s3cret pass phrasE\n");
    }
    CliRun cli(const std::vector<std::string>& arguments) { return run_cli(arguments, dir.path()); }
    std::string right() { return keys.file("right"); }
    std::string piece(int n) { return dir.file("data_" + std::to_string(n) + ".bin"); }
    std::string manifest() { return dir.file("data.qorvani"); }
    // Every file's content is read, so a comparison catches changed bytes as well as added or
    // removed files.
    std::map<std::string, std::string> folder() {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            files[entry.path().filename().string()] = read_file(entry.path().string());
        }
        return files;
    }
    // Section and key are GBK-encoded and the value goes through encode_manifest_value, the same
    // forms the manifest holds. A failed write stops the test.
    void edit(std::string_view key, std::string_view value) {
        ASSERT_TRUE(profile_write(manifest(), gbk(manifest_section), gbk(key),
                                  encode_manifest_value(value)));
    }

    TempDir dir;
    TempDir keys;  // the password files, outside the folder of the pieces
};

TEST_F(CliPasswordTest, SplitAndMergeGiveTheFileBack) {
    struct Case {
        const char* name;
        std::size_t length;
        std::vector<std::string> mode;
        std::size_t pieces;
    };
    const Case cases[] = {
        {"by count", 200000, {"-n", "4"}, 4},
        {"by size", 200000, {"-s", "64"}, 4},
        {"one byte in one piece", 1, {"-n", "1"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string content = random_bytes(c.length, static_cast<std::uint32_t>(c.length));
        write_file(dir.file("data.bin"), content);
        std::vector<std::string> split{"split", "data.bin", "--password-file", right(), "-y"};
        // The mode options are inserted right after data.bin, ahead of the password options.
        split.insert(split.begin() + 2, c.mode.begin(), c.mode.end());
        const CliRun made = cli(split);
        ASSERT_EQ(made.status, 0) << made.err;
        // Right after the split, the folder holds the pieces, the manifest and the still-present
        // data.bin, hence two more files than pieces.
        EXPECT_EQ(folder().size(), c.pieces + 2);
        // The cipher of the sealed chunks, whichever this CPU runs faster.
        EXPECT_TRUE(parse_chunk_cipher(PieceManifest::load(manifest()).value(cipher_method_key)));
        fs::remove(dir.file("data.bin"));

        const CliRun verified = cli({"verify", "data.qorvani", "--password-file", right()});
        EXPECT_EQ(verified.status, 0) << verified.out;
        const CliRun merged = cli({"merge", "data.qorvani", "--password-file", right()});
        EXPECT_EQ(merged.status, 0) << merged.err;
        EXPECT_TRUE(read_file(dir.file("data.bin")) == content);
        // After merging, only the rebuilt data.bin is left: the pieces and the manifest are gone.
        EXPECT_EQ(folder().size(), 1u);
        fs::remove(dir.file("data.bin"));
    }
}

TEST_F(CliPasswordTest, FailedMergesSayWhyAndChangeNothing) {
    const std::string damaged_2 =
        messages::piece_damaged_head + piece(2) + messages::piece_damaged_tail;
    struct Case {
        const char* name;
        std::function<void(CliPasswordTest&)> change;
        std::string password_file;  // none when empty
        std::string message;        // on standard error
    };
    const auto none = [](CliPasswordTest&) {};
    // Every failing merge must exit 1, print exactly its message (or nothing) on standard error,
    // leave the folder as it was byte for byte, and create no data.bin. Damage to piece 2 is
    // reported with that piece's path; the swapped pair is reported at piece 1.
    const Case cases[] = {
        {"a wrong password", none, keys.file("wrong"), messages::password_wrong},
        {"no password file, no terminal", none, "", messages::password_needed},
        {"a piece changed",
         [](CliPasswordTest& t) {
             std::string bytes = read_file(t.piece(2));
             // A single bit is flipped at byte 100 of piece 2; 0x40 is bit 6.
             bytes[100] = static_cast<char>(bytes[100] ^ 0x40);
             write_file(t.piece(2), bytes);
         },
         right(), damaged_2},
        {"a piece cut short", [](CliPasswordTest& t) { fs::resize_file(t.piece(2), 1000); },
         right(), damaged_2},
        {"two pieces swapped",
         [](CliPasswordTest& t) {
             const std::string first = read_file(t.piece(1));
             write_file(t.piece(1), read_file(t.piece(2)));
             write_file(t.piece(2), first);
         },
         right(), messages::piece_damaged_head + piece(1) + messages::piece_damaged_tail},
        // Without a terminal the question whether to go on is answered No.
        {"a piece missing", [](CliPasswordTest& t) { fs::remove(t.piece(3)); }, right(), ""},
        {"the method edited", [](CliPasswordTest& t) { t.edit(cipher_method_key, "AES-256-CBC"); },
         right(), messages::manifest_wrong},
        {"the key parameters edited",
         [](CliPasswordTest& t) {
             t.edit(key_parameters_key,
                    "salt=00000000000000000000000000000000,opslimit=1,"
                    "memlimit=8192");
         },
         right(), messages::manifest_wrong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is emptied so each case splits a fresh random file, and nothing left by the
        // previous case can enter the snapshot.
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            fs::remove(entry.path());
        }
        write_file(dir.file("data.bin"), random_bytes(100000));
        ASSERT_EQ(cli({"split", "data.bin", "-n", "3", "--password-file", right(), "-y"}).status,
                  0);
        fs::remove(dir.file("data.bin"));
        c.change(*this);
        // The snapshot is taken after the damage, so the comparison asks only whether the merge
        // itself wrote anything.
        const auto before = folder();

        std::vector<std::string> merge{"merge", "data.qorvani"};
        if (!c.password_file.empty()) {
            merge.insert(merge.end(), {"--password-file", c.password_file});
        }
        const CliRun run = cli(merge);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.message.empty() ? "" : c.message + "\n");
        EXPECT_TRUE(folder() == before);
        EXPECT_FALSE(fs::exists(dir.file("data.bin")));
    }
}

TEST_F(CliPasswordTest, SplitsThatStopBeforeWriting) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string err;
    };
    // Each refused split exits 1 with exactly these lines and writes nothing. The empty password
    // file is rejected for its empty first line even though a second line follows. Both
    // password-file errors are followed by password_needed.
    const Case cases[] = {
        {"keyword",
         {"split", "data.bin", "-k", "x", "--password-file", right()},
         1,
         std::string(messages::keyword_with_password) + "\n"},
        // Refused before the terminal would be asked.
        {"keyword, asked",
         {"split", "data.bin", "-k", "x", "--password"},
         1,
         std::string(messages::keyword_with_password) + "\n"},
        {"no terminal",
         {"split", "data.bin", "-n", "2", "--password"},
         1,
         std::string(messages::password_needed) + "\n"},
        {"empty password file",
         {"split", "data.bin", "-n", "2", "--password-file", keys.file("empty")},
         1,
         "sundrel-cli: the password file's first line is empty\n" +
             std::string(messages::password_needed) + "\n"},
        {"missing password file",
         {"split", "data.bin", "-n", "2", "--password-file", keys.file("none")},
         1,
         "sundrel-cli: the password file can't be read\n" + std::string(messages::password_needed) +
             "\n"},
    };
    write_file(keys.file("empty"), "\nsecond line\n");
    // The source contains an x, so the keyword given in the first two cases occurs in it.
    write_file(dir.file("data.bin"), random_bytes(5000) + "x" + random_bytes(5000));
    const auto before = folder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun run = cli(c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
        EXPECT_TRUE(folder() == before);
    }
}

TEST_F(CliPasswordTest, UsageErrors) {
    // Each of these exits 2: -e together with a password option, both password options at once,
    // --password-file with no value or an empty one, and --password on a merge.
    const std::vector<std::string> cases[] = {
        {"split", "data.bin", "-n", "2", "--password", "-e"},
        {"split", "data.bin", "-n", "2", "--password-file", "f", "-e"},
        {"split", "data.bin", "-n", "2", "--password", "--password-file", "f"},
        {"split", "data.bin", "-n", "2", "--password-file"},
        {"merge", "data.qorvani", "--password-file", ""},
        {"merge", "data.qorvani", "--password"},  // a merge's password isn't asked twice
    };
    for (const auto& arguments : cases) {
        // The trace shows only the last argument, which differs between cases.
        SCOPED_TRACE(arguments.back());
        EXPECT_EQ(cli(arguments).status, 2);
    }
}

TEST_F(CliPasswordTest, HelpSaysWhatEachOptionProtects) {
    const CliRun help = cli({"--help"});
    EXPECT_NE(help.out.find("protects nothing"), std::string::npos);
    EXPECT_NE(help.out.find("--password-file FILE"), std::string::npos);
    // The value of --password-file is a file, never taken for --help.
    EXPECT_EQ(cli({"merge", "data.qorvani", "--password-file", "--help"}).status, 1);
}

// Verify reads the whole file only with the password: a wrong one stops it as it stops
// a merge, and without one it says what it could not check.
TEST_F(CliPasswordTest, VerifyChecksTheWholeFileWithThePassword) {
    write_file(dir.file("data.bin"), random_bytes(100000, 3));
    ASSERT_EQ(cli({"split", "data.bin", "-n", "3", "--password-file", right(), "-y"}).status, 0);
    fs::remove(dir.file("data.bin"));
    const auto before = folder();
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string out;  // a line on standard output
        std::string err;  // on standard error
    };
    // With the right password the whole file is reported OK. A wrong one exits 1 and prints
    // nothing on standard output. With none, verify still exits 0 and says what it did not check.
    const Case cases[] = {
        {"the right password",
         {"--password-file", right()},
         0,
         "OK  whole file " + dir.file("data.bin") + "\n",
         ""},
        {"a wrong password",
         {"--password-file", keys.file("wrong")},
         1,
         "",
         messages::password_wrong},
        {"no password",
         {},
         0,
         "The whole file was not checked: it needs the password (--password-file).\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments{"verify", "data.qorvani"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const CliRun run = cli(arguments);
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
        // find of an empty string always succeeds, so only cases with expected text actually check
        // standard error.
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        if (c.status != 0) {
            EXPECT_EQ(run.out, "");
        }
        EXPECT_EQ(folder(), before);
    }

    // Pieces intact that decipher to another file: only the password shows it.
    edit("完整文件校验", std::string(64, 'a'));
    const CliRun changed = cli({"verify", "data.qorvani", "--password-file", right()});
    EXPECT_EQ(changed.status, 1);
    EXPECT_NE(changed.out.find("DIFFERENT  whole file"), std::string::npos) << changed.out;
    EXPECT_EQ(cli({"verify", "data.qorvani"}).status, 0);
}

// How "完整文件校验" is keyed is in the manifest: the chunks' tags under HMAC-SHA-256 for
// new sets; for sets of the chained stream, HMAC-SHA-256 of the file (a committed set in
// data/hmac_password_set, password "current form") or, written before the key existed,
// BLAKE2b (data/blake2b_password_set, password "a pass phrase"); both with names
// relative to their folder. Neither adding, changing nor deleting that line gets a file
// past the check.
TEST_F(CliPasswordTest, TheKeyedFileCheckIsRecordedAndBindsTheSet) {
    write_file(keys.file("first form"), "a pass phrase\n");
    write_file(keys.file("second form"), "current form\n");
    // Copies every file of a committed folder under SUNDREL_CLI_TEST_DATA into dir. It returns the
    // set's name, which is the stem of its .qorvani and .bin file names.
    const auto copy_set = [this](const char* folder, const char* name) {
        const fs::path data = fs::path(SUNDREL_CLI_TEST_DATA) / folder;
        for (const auto& entry : fs::directory_iterator(data)) {
            fs::copy_file(entry.path(), dir.file(entry.path().filename().string()));
        }
        return std::string(name);
    };
    const auto copy_committed_set = [copy_set] { return copy_set("blake2b_password_set", "old"); };
    const auto copy_hmac_set = [copy_set] { return copy_set("hmac_password_set", "cur"); };
    // A new split must record HMAC-SHA256-TAGS as its file-check method.
    const auto split_now = [this] {
        write_file(dir.file("data.bin"), random_bytes(300000, 8));
        EXPECT_EQ(cli({"split", "data.bin", "-n", "3", "--password-file", right(), "-y"}).status,
                  0);
        EXPECT_EQ(PieceManifest::load(manifest()).value(file_check_method_key), "HMAC-SHA256-TAGS");
        fs::remove(dir.file("data.bin"));
        return std::string("data");
    };
    // Drops every line that starts with the GBK-encoded key followed by =, keeping the others with
    // their line ends. For a last line without a newline, find returns npos, so the min with
    // size-1 plus 1 makes end equal to size. The ASSERT proves that a line was actually removed.
    const auto delete_line = [this](const std::string& path, std::string_view key) {
        const std::string start = gbk(std::string(key) + "=");
        std::string kept;
        const std::string text = read_file(path);
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
            if (text.compare(at, start.size(), start) != 0) {
                kept += text.substr(at, end - at);
            }
            at = end;
        }
        ASSERT_NE(kept.size(), text.size());
        write_file(path, kept);
    };
    struct Case {
        const char* name;
        std::function<std::string()> make_set;  // gives the set's name
        std::function<void(const std::string& manifest)> change;
        const char* password;
        bool merges;
    };
    // Each of the three kinds of set, unchanged, verifies OK and merges. Deleting the HMAC set's
    // method line, or writing HMAC-SHA256 into the BLAKE2b set, must fail both verify and merge
    // and leave the folder unchanged.
    const Case cases[] = {
        {"a new set", split_now, nullptr, "right", true},
        {"a set of the first form", copy_committed_set, nullptr, "first form", true},
        {"a set of the second form", copy_hmac_set, nullptr, "second form", true},
        {"the second form's method deleted", copy_hmac_set,
         [&](const std::string& path) { delete_line(path, file_check_method_key); }, "second form",
         false},
        {"the first form's set given the new method", copy_committed_set,
         [](const std::string& path) {
             ASSERT_TRUE(profile_write(path, gbk(manifest_section), gbk(file_check_method_key),
                                       encode_manifest_value("HMAC-SHA256")));
         },
         "first form", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            fs::remove(entry.path());
        }
        const std::string name = c.make_set();
        const std::string set_manifest = name + ".qorvani";
        if (c.change) {
            c.change(dir.file(set_manifest));
        }
        const auto before = folder();
        const std::string password = keys.file(c.password);

        const CliRun verified = cli({"verify", set_manifest, "--password-file", password});
        EXPECT_EQ(verified.status, c.merges ? 0 : 1) << verified.out << verified.err;
        EXPECT_NE(verified.out.find(c.merges ? "OK  whole file" : "DIFFERENT  whole file"),
                  std::string::npos)
            << verified.out;
        EXPECT_EQ(folder(), before);

        // A merge that succeeds leaves only name.bin in the folder.
        const CliRun merged = cli({"merge", set_manifest, "-y", "--password-file", password});
        EXPECT_EQ(merged.status, c.merges ? 0 : 1) << merged.out << merged.err;
        if (c.merges) {
            EXPECT_EQ(folder().size(), 1u);
            EXPECT_TRUE(fs::exists(dir.file(name + ".bin")));
        } else {
            EXPECT_EQ(folder(), before);
        }
    }
    // The committed set's file, byte for byte.
    std::string expected;
    // Byte i of the committed file is i*7 + i/256, keeping the low byte. For i = 300 that is 2100
    // + 1 = 2101, stored as 2101 - 2048 = 53.
    for (std::size_t i = 0; i < 10000; ++i) {
        expected += static_cast<char>(i * 7 + (i >> 8));
    }
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        fs::remove(entry.path());
    }
    // Both committed sets merge to that same content, each opened with its own password.
    copy_committed_set();
    ASSERT_EQ(
        cli({"merge", "old.qorvani", "-y", "--password-file", keys.file("first form")}).status, 0);
    EXPECT_TRUE(read_file(dir.file("old.bin")) == expected);
    copy_hmac_set();
    ASSERT_EQ(
        cli({"merge", "cur.qorvani", "-y", "--password-file", keys.file("second form")}).status, 0);
    EXPECT_TRUE(read_file(dir.file("cur.bin")) == expected);
}

// The second form's committed set is repaired from its recovery piece as before.
TEST_F(CliPasswordTest, ASetOfTheChainedStreamIsRepaired) {
    write_file(keys.file("second form"), "current form\n");
    const fs::path data = fs::path(SUNDREL_CLI_TEST_DATA) / "hmac_password_set";
    for (const auto& entry : fs::directory_iterator(data)) {
        fs::copy_file(entry.path(), dir.file(entry.path().filename().string()));
    }
    // The bytes of piece 2 are kept so the repaired piece can be compared with them.
    const std::string piece_2 = read_file(dir.file("cur_2.bin"));
    fs::remove(dir.file("cur_2.bin"));
    // Repair is given no password and must recreate cur_2.bin byte for byte. A verify with the
    // password then confirms that the whole-file check still passes.
    const CliRun repaired = cli({"repair", "cur.qorvani"});
    EXPECT_EQ(repaired.status, 0) << repaired.out << repaired.err;
    EXPECT_TRUE(read_file(dir.file("cur_2.bin")) == piece_2);
    const CliRun verified =
        cli({"verify", "cur.qorvani", "--password-file", keys.file("second form")});
    EXPECT_EQ(verified.status, 0) << verified.out;
    EXPECT_NE(verified.out.find("OK  whole file"), std::string::npos) << verified.out;
}

TEST_F(CliPasswordTest, AnUnknownFileCheckMethodIsRefusedAsAWrongManifest) {
    write_file(dir.file("data.bin"), random_bytes(50000, 9));
    ASSERT_EQ(cli({"split", "data.bin", "-n", "2", "--password-file", right(), "-y"}).status, 0);
    fs::remove(dir.file("data.bin"));
    // BLAKE2b, accepted for the first form's committed set, is refused on a new set as
    // manifest_wrong, and nothing is written.
    edit(file_check_method_key, "BLAKE2b");
    const auto before = folder();
    const CliRun run = cli({"merge", "data.qorvani", "--password-file", right()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, std::string(messages::manifest_wrong) + "\n");
    EXPECT_EQ(folder(), before);
}

}  // namespace
}  // namespace sundrel::testing
