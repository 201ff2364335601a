// The real sundrel-cli binary, run as a user would run it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/base/messages.h"
#include "engine/manifest/piece_manifest.h"
#include "platform/linux_file_system.h"
#include "tests/platform/scoped_environment.h"
#include "tests/support/cli_run.h"
#include "tests/support/temp_dir.h"

namespace sundrel::testing {
namespace {

namespace fs = std::filesystem;

class CliTest : public ::testing::Test {
  protected:
    // Every run goes through run_cli with this test's temporary folder, so plain names such as
    // "data.bin" in the arguments are paired with files made through dir.file.
    CliRun cli(const std::vector<std::string>& arguments) { return run_cli(arguments, dir.path()); }
    // Counts base_1 + extension, base_2 + extension, and so on, stopping at the first number with
    // no file: with data_1.bin, data_2.bin and data_4.bin it returns 2, and 0 means no first piece
    // exists.
    std::size_t piece_count(const std::string& base, const std::string& extension) {
        std::size_t n = 0;
        while (fs::exists(dir.file(base + "_" + std::to_string(n + 1) + extension))) {
            ++n;
        }
        return n;
    }
    TempDir dir;
};

TEST_F(CliTest, SplitAndMergeGiveTheFileBack) {
    struct Case {
        const char* name;
        std::vector<std::string> mode;
        std::size_t pieces;
    };
    const Case cases[] = {
        {"by count", {"-n", "4"}, 4},
        // Three pieces of S and the 17 bytes left over.
        {"by size in KB", {"-s", "100"}, 4},
        {"by size in M", {"-s", "0.1", "-u", "M"}, 4},
        // Pieces hashed where they are written, and one large enough for the workers.
        {"many small pieces", {"-s", "1"}, 301},
        {"a large piece and a small one", {"-s", "280"}, 2},
        {"by count, enciphered", {"-n", "3", "-e"}, 3},
        {"by size, enciphered", {"-s", "64", "-e"}, 5},
    };
    // 300 × 1024 + 17 = 307217 bytes. With "-s 1" that is 300 pieces of 1024 bytes plus one of 17,
    // so 301. With "-s 280" it is 286720 bytes and then 20497 bytes, so 2. With "-s 64" it is
    // 307217 / 65536 ≈ 4.7, so 5 pieces.
    const std::string content = random_bytes(300 * 1024 + 17);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written again for each case, so every split starts from the same bytes.
        write_file(dir.file("data.bin"), content);
        std::vector<std::string> arguments{"split", "data.bin"};
        arguments.insert(arguments.end(), c.mode.begin(), c.mode.end());
        const CliRun split = cli(arguments);
        EXPECT_EQ(split.status, 0) << split.err;
        EXPECT_EQ(piece_count("data", ".bin"), c.pieces);
        EXPECT_NE(split.out.find("分割结束"), std::string::npos);
        // The source is removed so that the merge must rebuild it from the pieces. An existing
        // target would make the merge ask whether to overwrite it.
        fs::remove(dir.file("data.bin"));

        const CliRun merge = cli({"merge", "data.qorvani"});
        EXPECT_EQ(merge.status, 0) << merge.err;
        EXPECT_NE(merge.out.find("合成文件成功！"), std::string::npos);
        EXPECT_EQ(read_file(dir.file("data.bin")), content);
        // A successful merge removes every piece and the manifest, which leaves only data.bin for
        // the next case.
        EXPECT_EQ(piece_count("data", ".bin"), 0u);
        EXPECT_FALSE(fs::exists(dir.file("data.qorvani")));
    }
}

// A medium's name is its size in bytes: every piece fits it, whatever -u says.
TEST_F(CliTest, SplitByAMediumGivesPiecesThatFitIt) {
    // 25,000,000 bytes. A file of at most this length would fit in a single piece, and the split
    // refuses that.
    constexpr std::int64_t mail = 25'000'000;
    struct Case {
        std::int64_t length;
        std::vector<std::string> size;
        std::vector<std::int64_t> pieces;  // empty: refused as one piece
    };
    // The "-u M" and "-u KB" cases show that the unit option leaves the medium's size unchanged,
    // e.g. 2 × mail − 1 still gives 25,000,000 bytes and then 24,999,999 bytes.
    const Case cases[] = {
        {mail - 1, {"-s", "mail"}, {}},
        {mail, {"-s", "mail"}, {}},
        {mail + 1, {"-s", "mail"}, {mail, 1}},
        {2 * mail - 1, {"-s", "mail", "-u", "M"}, {mail, mail - 1}},
        {2 * mail, {"-u", "KB", "-s", "mail"}, {mail, mail}},
        {2 * mail + 1, {"-s", "mail"}, {mail, mail, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string content = random_bytes(static_cast<std::size_t>(c.length));
        write_file(dir.file("mail.bin"), content);
        std::vector<std::string> arguments{"split", "mail.bin", "-y"};
        arguments.insert(arguments.end(), c.size.begin(), c.size.end());
        const CliRun split = cli(arguments);
        if (c.pieces.empty()) {
            // A refusal exits with 1, and the message may come on either stream, so both are
            // searched.
            EXPECT_EQ(split.status, 1);
            EXPECT_NE((split.out + split.err).find(messages::single_piece), std::string::npos);
            EXPECT_EQ(piece_count("mail", ".bin"), 0u);
            continue;
        }
        ASSERT_EQ(split.status, 0) << split.err;
        ASSERT_EQ(piece_count("mail", ".bin"), c.pieces.size());
        for (std::size_t n = 0; n < c.pieces.size(); ++n) {
            // Sizes are checked in piece order, e.g. for 2 × mail + 1 the expected sizes are
            // 25,000,000, then 25,000,000, then 1.
            EXPECT_EQ(static_cast<std::int64_t>(
                          fs::file_size(dir.file("mail_" + std::to_string(n + 1) + ".bin"))),
                      c.pieces[n]);
        }
        fs::remove(dir.file("mail.bin"));
        const CliRun merge = cli({"merge", "mail.qorvani"});
        ASSERT_EQ(merge.status, 0) << merge.err;
        // Inside EXPECT_TRUE, a failed comparison prints only the expression and not both strings
        // of up to 50,000,001 bytes each.
        EXPECT_TRUE(read_file(dir.file("mail.bin")) == content);
    }
}

// A source larger than the room left on its disk (sparse, so it takes none itself):
// the split refuses before it writes, through the real statvfs.
TEST_F(CliTest, ASplitLargerThanTheDiskIsRefusedBeforeWriting) {
    struct statvfs room {};
    ASSERT_EQ(statvfs(dir.path().c_str(), &room), 0);
    // f_bavail counts the blocks free to an unprivileged process; multiplying by the fragment size
    // gives bytes.
    const auto free_bytes = static_cast<std::int64_t>(room.f_bavail * room.f_frsize);
    const std::string source = dir.file("huge.img");
    write_file(source, "");
    // 64 << 20 = 67,108,864 bytes. The empty file is extended by a hole to 64 MiB more than the
    // free space.
    ASSERT_EQ(truncate(source.c_str(), free_bytes + (std::int64_t{64} << 20)), 0);
    const CliRun split = cli({"split", "huge.img", "-n", "2", "-y"});
    EXPECT_EQ(split.status, 1);
    EXPECT_NE((split.out + split.err).find("磁盘空间不足：\""), std::string::npos) << split.out;
    EXPECT_NE((split.out + split.err).find("MB 可用，本次操作取消！"), std::string::npos);
    // Neither a first piece nor a manifest may exist, which shows that the refusal came before any
    // write.
    EXPECT_EQ(piece_count("huge", ".img"), 0u);
    EXPECT_FALSE(fs::exists(dir.file("huge.qorvani")));
}

// A failed write ends with the message and the system's reason after it.
TEST_F(CliTest, AFailedWriteTellsTheSystemsReason) {
    struct Case {
        const char* name;
        bool needs_permissions;
        std::function<void()> prepare;
        std::string piece;
        std::string reason;
    };
    const Case cases[] = {
        // Writes into /dev/full fail as on a full disk.
        {"disk full", false, [&] { fs::create_symlink("/dev/full", dir.file("out/data_2.bin")); },
         dir.file("out/data_2.bin"), "No space left on device"},
        {"read-only folder", true, [&] { fs::permissions(dir.file("out"), fs::perms(0555)); },
         dir.file("out/data_1.bin"), "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A permission change does not stop root, so that case is skipped when the effective user
        // is root.
        if (c.needs_permissions && ::geteuid() == 0) {
            continue;  // root writes into any folder
        }
        // The folder is made fresh for each case and removed at the end of it, so the symbolic
        // link or mode from one case never reaches the next.
        fs::create_directory(dir.file("out"));
        write_file(dir.file("data.bin"), random_bytes(30000));
        c.prepare();
        const CliRun split = cli({"split", "data.bin", "-n", "3", "-o", "out", "-y"});
        // Write permission is restored right after the run, so that the later remove_all can
        // delete what the split left inside the folder.
        fs::permissions(dir.file("out"), fs::perms(0755));
        EXPECT_EQ(split.status, 1);
        // The expected text is the head, the piece's path, the tail, and then the system's reason
        // in parentheses.
        EXPECT_NE(split.err.find(messages::piece_write_head + c.piece + messages::piece_write_tail +
                                 " (" + c.reason + ")"),
                  std::string::npos)
            << split.err;
        fs::remove_all(dir.file("out"));
    }
}

TEST_F(CliTest, KeywordSplitAsksAboutSmallPieces) {
    write_file(dir.file("list.txt"), "one,two,three");
    // No terminal and no -y: the question is answered No.
    CliRun run = cli({"split", "list.txt", "-k", ","});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("分割大小小于 1KB 是否继续！"), std::string::npos);
    EXPECT_EQ(piece_count("list", ".txt"), 0u);

    run = cli({"split", "list.txt", "-k", ",", "-y"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The second piece is exactly "two": neither comma next to it is part of it.
    EXPECT_EQ(read_file(dir.file("list_2.txt")), "two");
}

TEST_F(CliTest, CountsAreNormalisedAsTheWindowDoes) {
    struct Case {
        std::string count;
        int status;
        std::size_t pieces;
        std::string error;
    };
    // A sign is dropped ("-3" gives 3), and a fraction is cut off ("2.9" gives 2). Text that is
    // not a number, or a count of 1, is refused with exit status 1 and no pieces.
    const Case cases[] = {
        {"-3", 0, 3, ""},
        {"2.9", 0, 2, ""},
        {"abc", 1, 0, "分割份数错误！"},
        {"1", 1, 0, "分割份数为1，本次分割取消！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        write_file(dir.file("f.bin"), random_bytes(6000));
        const CliRun run = cli({"split", "f.bin", "-n", c.count, "-y"});
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(piece_count("f", ".bin"), c.pieces);
        // Standard error must hold exactly the message and a line feed, and nothing at all on
        // success.
        EXPECT_EQ(run.err, c.error.empty() ? "" : c.error + "\n");
        // The pieces are removed so that the next case's piece_count starts again from zero.
        for (std::size_t n = 1; n <= c.pieces; ++n) {
            fs::remove(dir.file("f_" + std::to_string(n) + ".bin"));
        }
    }
}

TEST_F(CliTest, SourceIsMadeAbsoluteAndOutputDirectoryGetsItsSeparator) {
    fs::create_directory(dir.file("src"));
    fs::create_directory(dir.file("out"));
    write_file(dir.file("src/a.bin"), random_bytes(5000));
    // The source path contains "./" and a doubled slash, and the output folder is given without a
    // trailing slash.
    const CliRun run = cli({"split", "./src//a.bin", "-n", "2", "-o", "out"});
    EXPECT_EQ(run.status, 0) << run.err;
    const auto manifest = PieceManifest::load(dir.file("src/a.qorvani"));
    // fs::canonical resolves any symbolic link in the temporary folder's path, so the comparison
    // is made against the absolute, normalised form the manifest stores.
    const std::string real_dir = fs::canonical(dir.path()).string() + "/";
    // The manifest lies beside the source in src, not in the output folder, and it stores the
    // source's full path.
    EXPECT_EQ(manifest.source_path(), real_dir + "src/a.bin");
    EXPECT_EQ(manifest.piece_path(1), real_dir + "out/a_1.bin");
    EXPECT_TRUE(fs::exists(dir.file("out/a_2.bin")));
}

TEST_F(CliTest, Options) {
    write_file(dir.file("f.bin"), random_bytes(5000));
    CliRun run = cli({"split", "f.bin", "-n", "2", "--no-piece-paths", "--backup", "--trash"});
    EXPECT_EQ(run.status, 0) << run.err;
    // --backup leaves f.bak, and --trash moves f.bin into the trash's files folder under
    // XDG_DATA_HOME, read from the test's environment.
    EXPECT_TRUE(fs::exists(dir.file("f.bak")));
    EXPECT_FALSE(fs::exists(dir.file("f.bin")));
    const std::string trash = std::string(getenv("XDG_DATA_HOME")) + "/Trash/files/f.bin";
    EXPECT_TRUE(fs::exists(trash));
    fs::remove(trash);

    // Without piece paths the manifest can't be merged.
    run = cli({"merge", "f.qorvani"});
    EXPECT_EQ(run.status, 1);
    // The manifest alone then fails to load as a mergeable set, so the error is exactly the
    // manifest-data message.
    EXPECT_EQ(run.err, "配置文件信息错误！\n");
}

// A trash that can't be made (its data folder would lie inside a file) is told, and the
// source stays where it was; the split itself has done its work.
TEST_F(CliTest, AnUnreachableTrashIsToldAndTheSourceStays) {
    write_file(dir.file("f.bin"), random_bytes(5000));
    write_file(dir.file("plain"), "x");
    // A path below a regular file can never be created as a folder, so the trash is unreachable.
    const ScopedEnvironment data_home("XDG_DATA_HOME", dir.file("plain") + "/share");
    const CliRun run = cli({"split", "f.bin", "-n", "2", "--trash"});
    // The split still exits with 0, and the trash failure is reported on standard output, not
    // standard error.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(std::string(messages::trash_failed_head) + dir.file("f.bin") +
                           messages::trash_failed_tail),
              std::string::npos)
        << run.out;
    EXPECT_TRUE(fs::exists(dir.file("f.bin")));
    EXPECT_TRUE(fs::exists(dir.file("f_2.bin")));
}

TEST_F(CliTest, ExistingTargetIsKeptUnlessTheAnswerIsYes) {
    write_file(dir.file("f.bin"), random_bytes(5000));
    // Without -y, splitting 5000 bytes into 2 asks nothing, so this run succeeds.
    ASSERT_EQ(cli({"split", "f.bin", "-n", "2"}).status, 0);
    write_file(dir.file("f.bin"), "changed");
    // The target exists and there is no -y, so the question is answered No: status 1, and the
    // changed file is kept as it was.
    CliRun run = cli({"merge", "f.qorvani"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(read_file(dir.file("f.bin")), "changed");
    run = cli({"merge", "f.qorvani", "-y"});
    EXPECT_EQ(run.status, 0);
    // With -y the file is overwritten with the rebuilt 5000 bytes.
    EXPECT_EQ(read_file(dir.file("f.bin")).size(), 5000u);
}

TEST_F(CliTest, UsageErrors) {
    // Each case is a usage error, e.g. no mode, both -n and -s, an unknown unit, an unknown
    // option, two sources, or -y given to verify. Each must exit with 2, print "Usage:" on
    // standard error, and leave standard output empty.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"cut", "f"},
        {"split", "f.bin"},
        {"split", "f.bin", "-n", "2", "-s", "3"},
        {"split", "-n", "2"},
        {"split", "f.bin", "-n"},
        {"split", "f.bin", "-s", "1", "-u", "GB"},
        {"split", "f.bin", "-n", "2", "--frobnicate"},
        {"split", "a", "b", "-n", "2"},
        {"merge"},
        {"merge", "a.qorvani", "b.qorvani"},
        {"verify"},
        {"verify", "a.qorvani", "-y"},
    };
    for (const auto& arguments : cases) {
        const CliRun run = cli(arguments);
        EXPECT_EQ(run.status, 2) << ::testing::PrintToString(arguments);
        EXPECT_NE(run.err.find("Usage:"), std::string::npos);
        EXPECT_EQ(run.out, "");
    }
    const CliRun help = cli({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("sundrel-cli split SOURCE"), std::string::npos);
    // A keyword that reads like an option is still a keyword.
    write_file(dir.file("k.txt"), "a--helpb");
    // The value after -k is taken as it is, even "--help", so "a--helpb" splits into "a" and "b".
    const CliRun keyword = cli({"split", "k.txt", "-k", "--help", "-y"});
    EXPECT_EQ(keyword.status, 0) << keyword.err;
    EXPECT_EQ(read_file(dir.file("k_2.txt")), "b");
}

// verify reads every piece and writes nothing; merge refuses what verify finds.
TEST_F(CliTest, VerifyAndMergeOfDamagedSets) {
    const std::string content = random_bytes(300000, 21);
    write_file(dir.file("v.bin"), content);
    ASSERT_EQ(cli({"split", "v.bin", "-n", "3"}).status, 0);
    fs::remove(dir.file("v.bin"));

    const CliRun intact = cli({"verify", "v.qorvani"});
    EXPECT_EQ(intact.status, 0) << intact.out << intact.err;
    EXPECT_NE(intact.out.find("OK  " + dir.file("v_1.bin") + "\n"), std::string::npos);
    EXPECT_NE(intact.out.find("OK  whole file " + dir.file("v.bin")), std::string::npos);

    std::string piece = read_file(dir.file("v_2.bin"));
    // Flipping one bit of byte 100 keeps the piece's size but changes its check data, so it reads
    // DAMAGED rather than MISSING.
    piece[100] ^= 1;
    write_file(dir.file("v_2.bin"), piece);
    fs::remove(dir.file("v_3.bin"));
    const CliRun damaged = cli({"verify", "v.qorvani"});
    EXPECT_EQ(damaged.status, 1);
    EXPECT_NE(damaged.out.find("OK  " + dir.file("v_1.bin")), std::string::npos);
    EXPECT_NE(damaged.out.find("DAMAGED  " + dir.file("v_2.bin")), std::string::npos);
    EXPECT_NE(damaged.out.find("MISSING  " + dir.file("v_3.bin")), std::string::npos);

    // A one-byte third piece is put back so that the merge reaches the damaged second piece. The
    // merge names v_2.bin, writes no target and keeps the manifest.
    write_file(dir.file("v_3.bin"), "x");
    const CliRun merge = cli({"merge", "v.qorvani", "-y"});
    EXPECT_EQ(merge.status, 1);
    EXPECT_NE(merge.err.find("\"" + dir.file("v_2.bin") + "\"已损坏，与分割时不符，本次操作取消！"),
              std::string::npos)
        << merge.err;
    EXPECT_FALSE(fs::exists(dir.file("v.bin")));
    EXPECT_TRUE(fs::exists(dir.file("v.qorvani")));

    // Without check data only presence can be told.
    write_file(dir.file("old_1.bin"), "a");
    LinuxFileSystem files;
    // A one-piece manifest is written directly, without check data for its piece.
    auto writer = ManifestWriter::start(files, dir.file("old.qorvani"), 0644, 1, "old.bin", false);
    ASSERT_TRUE(writer && writer->add_piece(1, "old_1.bin") && writer->finish());
    const CliRun legacy = cli({"verify", "old.qorvani"});
    EXPECT_EQ(legacy.status, 0) << legacy.out;
    EXPECT_NE(legacy.out.find("PRESENT  " + dir.file("old_1.bin")), std::string::npos);
    EXPECT_NE(legacy.out.find("no check data"), std::string::npos);
    fs::remove(dir.file("old_1.bin"));
    // With no check data, a missing piece is still a failure.
    EXPECT_EQ(cli({"verify", "old.qorvani"}).status, 1);

    const CliRun unreadable = cli({"verify", "missing.qorvani"});
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_NE(unreadable.err.find("配置文件信息错误！"), std::string::npos);
}

// Questions about targets outside the manifest's folder: No without a terminal, Yes
// with -y.
TEST_F(CliTest, TargetOutsideTheManifestsFolder) {
    const std::string content = random_bytes(5000, 22);
    write_file(dir.file("o.bin"), content);
    ASSERT_EQ(cli({"split", "o.bin", "-n", "2", "-y"}).status, 0);
    fs::remove(dir.file("o.bin"));
    fs::create_directory(dir.file("moved"));
    // Only the manifest moves, so the recorded target, dir/o.bin, now lies outside the manifest's
    // folder.
    fs::rename(dir.file("o.qorvani"), dir.file("moved/o.qorvani"));

    // With no terminal and no -y, the question about that target is answered No, and nothing is
    // written.
    const CliRun no = cli({"merge", "moved/o.qorvani"});
    EXPECT_EQ(no.status, 1);
    EXPECT_NE(no.out.find("文件将合成到配置文件所在文件夹之外"), std::string::npos) << no.out;
    EXPECT_FALSE(fs::exists(dir.file("o.bin")));

    const CliRun yes = cli({"merge", "moved/o.qorvani", "-y"});
    EXPECT_EQ(yes.status, 0) << yes.err;
    EXPECT_EQ(read_file(dir.file("o.bin")), content);
}

}  // namespace
}  // namespace sundrel::testing
