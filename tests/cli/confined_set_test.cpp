// Hostile manifests through sundrel-cli: whatever a manifest lists, merge, repair and
// verify leave every file outside the set byte-identical and of the same kind, and
// treat the set's own files as the slot rule says.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/base/messages.h"
#include "engine/base/sha256.h"
#include "engine/manifest/check_data.h"
#include "engine/manifest/manifest_value.h"
#include "engine/manifest/password_keys.h"
#include "engine/manifest/piece_manifest.h"
#include "engine/manifest/recovery_keys.h"
#include "foundation/gbk_text.h"
#include "foundation/profile_file.h"
#include "tests/support/cli_run.h"
#include "tests/support/temp_dir.h"

namespace sundrel::testing {
namespace {

namespace fs = std::filesystem;

// Returns true when `part` occurs anywhere in `text`; an empty `part` is always found, so a case
// whose `says` is "" checks only the status and the files.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The exact line expected for one path: the head message, the path and the tail message joined
// with nothing between them.
std::string not_ours_line(const std::string& path) {
    return messages::not_of_set_head + path + messages::not_of_set_tail;
}

// Hashes the raw bytes of the string as unsigned bytes, so a forged manifest entry can carry the
// true hash of the file it points at.
std::string hash_of(const std::string& bytes) {
    return sha256_hex({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// Each entry of a folder, by kind: regular files with their bytes, links with where
// they lead; nothing is opened but regular files.
std::map<std::string, std::string> kinds_and_bytes(const std::string& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string path = entry.path().string();
        struct stat info {};
        // lstat rather than stat, so a link is reported as a link and is never followed; EXPECT
        // rather than ASSERT because an ASSERT cannot stand in a function that returns a value.
        EXPECT_EQ(::lstat(path.c_str(), &info), 0);
        if (S_ISREG(info.st_mode)) {
            // The kind prefix keeps a regular file and a link whose target text equals those bytes
            // from comparing equal.
            entries[path] = "file:" + read_file(path);
        } else if (S_ISLNK(info.st_mode)) {
            entries[path] = "link:" + fs::read_symlink(path).string();
        } else if (S_ISFIFO(info.st_mode)) {
            // A FIFO is only recorded and never opened, because opening it for reading would block
            // with no writer on the other end.
            entries[path] = "fifo";
        } else {
            entries[path] = "other";
        }
    }
    // Keyed by full path in an ordered map, so two snapshots compare equal only when they hold the
    // same entries, each of the same kind and with the same bytes.
    return entries;
}

// Each test gets a fresh temporary folder: dl/ holds the set and its manifest, and home/ holds
// files the user owns that no command may touch.
class ConfinedSetTest : public ::testing::Test {
  public:
    // 90 * 1024 + 7 = 92167 bytes, which does not divide evenly into 3 pieces; the folders are
    // created here because make writes into them.
    ConfinedSetTest() : content(random_bytes(90 * 1024 + 7, 31)) {
        fs::create_directory(dl());
        fs::create_directory(home());
    }

    std::string dl() const { return dir.file("dl"); }
    std::string home() const { return dir.file("home"); }
    // The slot names split gives: piece(2) is dl/data_2.bin and recovery(1) is dl/data_r1.qrec.
    std::string piece(int n) const { return dl() + "/data_" + std::to_string(n) + ".bin"; }
    std::string recovery(int i) const { return dl() + "/data_r" + std::to_string(i) + ".qrec"; }
    std::string manifest() const { return dl() + "/data.qorvani"; }
    std::string notes() const { return home() + "/notes.txt"; }

    // Runs the program with dl/ as its working folder, so data.bin and ../password.txt resolve
    // against dl/.
    CliRun cli(const std::vector<std::string>& arguments) { return run_cli(arguments, dl()); }

    // data.bin split into 3 in dl/ with `extra` arguments; the user's own files in home/.
    void make(const std::vector<std::string>& extra) {
        write_file(dl() + "/data.bin", content);
        write_file(dir.file("password.txt"), "a password\n");
        std::vector<std::string> arguments{"split", "data.bin", "-n", "3"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const CliRun run = cli(arguments);
        // An ASSERT here returns only from make, so the calling test goes on after a failed split.
        ASSERT_EQ(run.status, 0) << run.err;
        // The source is removed so that a merge has to rebuild it; cases that need a data.bin put
        // it back in their edit.
        fs::remove(dl() + "/data.bin");
        write_file(notes(), "the user's notes");
        // A file whose bytes the sender knows: piece 2's.
        write_file(home() + "/.profile", fs::exists(piece(2)) ? read_file(piece(2)) : "");
        // A FIFO among the user's files, so that a command which opens it would hang and show up.
        ASSERT_EQ(::mkfifo((home() + "/pipe").c_str(), 0600), 0);
    }

    // Writes one key into the manifest's section, with the section and key converted to GBK and
    // the value encoded; an ASSERT failure ends only this call.
    void set(std::string_view key, const std::string& value) {
        ASSERT_TRUE(profile_write(manifest(), gbk(manifest_section), gbk(key),
                                  encode_manifest_value(value)));
    }
    // Builds a numbered key, for example the piece path prefix followed by 2 for piece 2.
    void record_at(std::string_view key_prefix, int n, const std::string& path) {
        set(std::string(key_prefix) + std::to_string(n), path);
    }

    // Declared before content and constructed first, so the constructor body can create dl/ and
    // home/ inside it.
    TempDir dir;
    // The original bytes, which every successful merge must reproduce exactly.
    const std::string content;
};

TEST_F(ConfinedSetTest, HostileManifestsLeaveEveryOtherFileAsItWas) {
    using Edit = std::function<void(ConfinedSetTest&)>;
    struct Case {
        const char* name;
        std::vector<std::string> split;  // extra split arguments
        Edit edit;
        std::string command;
        int status;
        std::string says;  // part of stdout + stderr
    };
    // Only the head is checked, because each case would otherwise need to know which path the line
    // names.
    const std::string not_ours_head = messages::not_of_set_head;
    // clang-format off
    const Case cases[] = {
        {"fake recovery entry", {},
         [](ConfinedSetTest& t) {
             // One recovery entry naming the notes file, with its true size and hash ("the user's
             // notes" is 16 bytes), so size and hash checks alone cannot tell it apart from a real
             // recovery piece.
             t.set(recovery_keys::count, "1");
             t.record_at(recovery_keys::path_prefix, 1, t.notes());
             t.record_at(recovery_keys::size_prefix, 1, "16");
             t.record_at(recovery_keys::hash_prefix, 1, hash_of("the user's notes"));
         }, "merge", 0, not_ours_head},
        {"piece at a user's file", {},
         [](ConfinedSetTest& t) { t.record_at(piece_key_prefix, 2, t.notes()); },
         "merge", 1, messages::piece_damaged_tail},
        {"piece at a user's file, rebuilt from a recovery piece", {"-r", "1"},
         [](ConfinedSetTest& t) { t.record_at(piece_key_prefix, 2, t.notes()); },
         "merge", 0, not_ours_head},
        {"a known file with its true hash", {},
         [](ConfinedSetTest& t) { t.record_at(piece_key_prefix, 2, t.home() + "/.profile"); },
         "merge", 0, not_ours_head},
        {"a known file through a path with ..", {},
         [](ConfinedSetTest& t) {
             // dl/../home/.profile leads to the same file as home/.profile; the ".." form must be
             // caught just like the plain path.
             t.record_at(piece_key_prefix, 2, t.dl() + "/../home/.profile");
         }, "merge", 0, not_ours_head},
        {"legacy manifest naming a user's file", {},
         [](ConfinedSetTest& t) {
             // Empties the whole file's size and hash and the sizes and hashes of all three
             // pieces, leaving a manifest with no check data; the merge still succeeds and names
             // the foreign file.
             for (const std::string& key : {std::string(whole_size_key), std::string(whole_hash_key),
                                           piece_size_key(1), piece_hash_key(1), piece_size_key(2),
                                           piece_hash_key(2), piece_size_key(3), piece_hash_key(3)}) {
                 t.set(key, "");
             }
             t.record_at(piece_key_prefix, 2, t.home() + "/.profile");
         }, "merge", 0, not_ours_head},
        {"piece at a FIFO", {},
         [](ConfinedSetTest& t) { t.record_at(piece_key_prefix, 2, t.home() + "/pipe"); },
         "merge", 1, ""},
        {"slot-named link to a user's file", {},
         [](ConfinedSetTest& t) {
             // Piece 2's slot becomes a link to a file holding piece 2's own bytes; the merge may
             // succeed, but home/ must stay as it was.
             fs::remove(t.piece(2));
             fs::create_symlink(t.home() + "/.profile", t.piece(2));
         }, "merge", 0, ""},
        {"piece hash dropped, piece truncated", {},
         [](ConfinedSetTest& t) {
             // With piece 3's hash gone and the piece cut to 10 bytes, nothing can vouch for it,
             // and the merge must refuse.
             t.set(piece_hash_key(3), "");
             fs::resize_file(t.piece(3), 10);
         }, "merge", 1, messages::manifest_wrong},
        {"whole hash dropped, count lowered", {},
         [](ConfinedSetTest& t) {
             // Lowering the count while the whole hash is gone must be refused rather than merged
             // into a short file.
             t.set(whole_hash_key, "");
             t.set(count_key, "2");
         }, "merge", 1, messages::manifest_wrong},
        {"cipher flag off, whole hash dropped", {"-e"},
         [](ConfinedSetTest& t) {
             // Sets the cipher flag of an enciphered split to the value the case name calls off.
             t.set(enciphered_key, "假");
             t.set(whole_hash_key, "");
         }, "merge", 1, messages::manifest_wrong},
        {"password split, cipher flag off", {"--password-file", "../password.txt"},
         [](ConfinedSetTest& t) { t.set(enciphered_key, "假"); },
         "merge", 1, messages::manifest_wrong},
        {"password split, password check dropped", {"--password-file", "../password.txt"},
         [](ConfinedSetTest& t) { t.set("密码校验", ""); },
         "merge", 1, messages::manifest_wrong},
        {"recovery path dropped", {"-r", "1"},
         [](ConfinedSetTest& t) { t.record_at(recovery_keys::path_prefix, 1, ""); },
         "merge", 1, messages::manifest_wrong},
        {"piece size dropped", {},
         [](ConfinedSetTest& t) { t.set(piece_size_key(2), ""); },
         "merge", 1, messages::manifest_wrong},
        {"whole size dropped", {},
         [](ConfinedSetTest& t) { t.set(whole_size_key, ""); },
         "merge", 1, messages::manifest_wrong},
        {"recovery size dropped", {"-r", "1"},
         [](ConfinedSetTest& t) { t.record_at(recovery_keys::size_prefix, 1, ""); },
         "merge", 1, messages::manifest_wrong},
        {"password split, cipher method dropped", {"--password-file", "../password.txt"},
         [](ConfinedSetTest& t) { t.set(cipher_method_key, ""); },
         "merge", 1, messages::manifest_wrong},
        {"password split, key parameters dropped", {"--password-file", "../password.txt"},
         [](ConfinedSetTest& t) { t.set(key_parameters_key, ""); },
         "merge", 1, messages::manifest_wrong},
        {"piece at the source", {},
         [](ConfinedSetTest& t) {
             // A separate data.bin now sits where the merge writes; naming it as piece 2 must be
             // refused, and its bytes are checked unchanged below.
             write_file(t.dl() + "/data.bin", "an older file");
             t.record_at(piece_key_prefix, 2, t.dl() + "/data.bin");
         }, "merge", 1, messages::manifest_wrong},
        {"verify: a known file with its true hash", {},
         [](ConfinedSetTest& t) { t.record_at(piece_key_prefix, 2, t.home() + "/.profile"); },
         "verify", 1, "NOT OF THIS SET"},
        {"verify: a fake recovery entry", {"-r", "1"},
         [](ConfinedSetTest& t) { t.record_at(recovery_keys::path_prefix, 1, t.notes()); },
         "verify", 1, "NOT OF THIS SET"},
        {"repair: lost piece recorded at a user's file", {"-r", "1"},
         [](ConfinedSetTest& t) {
             // The lost piece is recorded at the user's notes; repair must rebuild it elsewhere
             // and say so ("recorded as") rather than overwrite the notes.
             fs::remove(t.piece(2));
             t.record_at(piece_key_prefix, 2, t.notes());
         }, "repair", 0, "recorded as"},
        {"repair: lost recovery piece recorded at a user's file", {"-r", "1"},
         [](ConfinedSetTest& t) {
             fs::remove(t.recovery(1));
             t.record_at(recovery_keys::path_prefix, 1, t.notes());
         }, "repair", 0, "recorded as"},
        {"repair: slot-named link to a user's file", {"-r", "1"},
         [](ConfinedSetTest& t) {
             // A link under the slot's own name; repair must refuse to write through it.
             fs::remove(t.piece(2));
             fs::create_symlink(t.notes(), t.piece(2));
         }, "repair", 1, messages::piece_write_tail},
        {"repair: slot-named FIFO", {"-r", "1"},
         [](ConfinedSetTest& t) {
             fs::remove(t.piece(2));
             // An ASSERT inside the lambda returns only from the lambda.
             ASSERT_EQ(::mkfifo(t.piece(2).c_str(), 0600), 0);
         }, "repair", 1, messages::piece_write_tail},
        {"repair: lost piece recorded at the source", {"-r", "1"},
         [](ConfinedSetTest& t) {
             fs::remove(t.piece(2));
             // The source is kept beside its pieces and recorded as piece 2; repair writes the
             // piece under its slot name and the source must keep its bytes.
             write_file(t.dl() + "/data.bin", "the source, kept beside its pieces");
             t.record_at(piece_key_prefix, 2, t.dl() + "/data.bin");
         }, "repair", 0, "recorded as"},
        {"repair: slot name in a folder of no file of the set", {"-r", "1"},
         [](ConfinedSetTest& t) {
             fs::remove(t.piece(2));
             // A file with a slot's name, but in home/, which holds no file of the set, so repair
             // must not treat home/ as the set's folder.
             write_file(t.home() + "/data_2.bin", "not a piece");
             t.record_at(piece_key_prefix, 2, t.home() + "/data_2.bin");
         }, "repair", 0, "recorded as"},
        {"repair: a folder whose only matching file bears another name", {"-r", "1"},
         [](ConfinedSetTest& t) {
             // home/ then holds a file with piece 2's bytes but under another name, while recovery
             // 1 is recorded at a home/ path that does not exist.
             t.record_at(piece_key_prefix, 2, t.home() + "/.profile");
             fs::remove(t.recovery(1));
             t.record_at(recovery_keys::path_prefix, 1, t.home() + "/data_r1.qrec");
         }, "repair", 0, "recorded as"},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Labels every failure below with the case's name.
        SCOPED_TRACE(c.name);
        // Empties the whole temporary folder between cases; remove_all deletes links themselves,
        // not what they point to.
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            fs::remove_all(entry.path());
        }
        // The fixture's constructor runs once per test, not once per case, so the folders are made
        // again here.
        fs::create_directory(dl());
        fs::create_directory(home());
        make(c.split);
        // The edit runs after a genuine split, so each case starts from a real set.
        c.edit(*this);
        // Snapshots are taken after the edit, so the edit's own changes are the baseline the
        // command is measured against.
        const auto home_before = kinds_and_bytes(home());
        const auto folder_before = kinds_and_bytes(dl());
        // Only cases whose edit writes data.bin have a source here.
        const bool source_there = fs::exists(dl() + "/data.bin");
        const std::string source_before = source_there ? read_file(dl() + "/data.bin") : "";
        std::vector<std::string> arguments{c.command, manifest()};
        if (c.command == "merge") {
            arguments.insert(arguments.end(), {"-y", "-q"});
        }
        const CliRun run = cli(arguments);
        // Prints both streams when the status differs.
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        EXPECT_TRUE(contains(run.out + run.err, c.says)) << run.out << run.err;
        // Every case, whatever its status: each entry in home/ keeps its kind and bytes.
        EXPECT_EQ(kinds_and_bytes(home()), home_before);
        if (c.command == "merge" && c.status != 0) {
            // A refused merge changes nothing of the set either.
            EXPECT_EQ(kinds_and_bytes(dl()), folder_before);
        }
        // A successful merge must rebuild the exact original.
        if (c.command == "merge" && c.status == 0) {
            EXPECT_EQ(read_file(dl() + "/data.bin"), content);
        } else if (source_there) {
            EXPECT_EQ(read_file(dl() + "/data.bin"), source_before);
        }
        if (c.command == "repair" && c.status == 0) {
            // Rewritten beside the manifest under the slot's own name.
            EXPECT_TRUE(contains(run.out, "REPAIRED  " + dl() + "/data_")) << run.out;
        }
    }
}

// Lines and questions show paths with ".." and linked folders resolved.
TEST_F(ConfinedSetTest, TheLineNamesTheFileByItsResolvedPath) {
    make({});
    // The manifest names the file through "..".
    record_at(piece_key_prefix, 2, dl() + "/../home/.profile");
    const CliRun run = cli({"merge", manifest(), "-y", "-q"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The line names home/.profile, without the "..".
    EXPECT_TRUE(contains(run.out, not_ours_line(home() + "/.profile"))) << run.out;
    // The foreign file is left in place rather than removed with the set's pieces.
    EXPECT_TRUE(fs::exists(home() + "/.profile"));
}

// Genuine sets keep merging and repairing: pieces in another folder, a moved folder.
TEST_F(ConfinedSetTest, GenuineSetsStillMergeAndRepair) {
    fs::create_directory(dir.file("out"));
    // The pieces and recovery piece go to out/ while the manifest stays in dl/.
    make({"-r", "1", "-o", dir.file("out")});
    const std::string other_piece = dir.file("out/data_2.bin");
    fs::remove(other_piece);
    CliRun run = cli({"repair", manifest()});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // The lost piece is rebuilt where the manifest records it, in out/.
    EXPECT_TRUE(contains(run.out, "REPAIRED  " + other_piece)) << run.out;
    // A genuine recorded path needs no rewritten location.
    EXPECT_FALSE(contains(run.out, "recorded as"));
    run = cli({"merge", manifest(), "-y", "-q"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(dl() + "/data.bin"), content);
    EXPECT_FALSE(contains(run.out, messages::not_of_set_tail));
    // Every piece and recovery piece was proven the set's: all are gone.
    EXPECT_TRUE(fs::is_empty(dir.file("out")));
    // After a successful merge the manifest is gone as well.
    EXPECT_FALSE(fs::exists(manifest()));
}

// A manifest larger than any split writes is refused before it is read: a sparse 512 MiB
// one costs neither the memory nor the time of reading it.
TEST_F(ConfinedSetTest, AHugeManifestIsRefusedUnread) {
    // The manifest's section header in GBK with CRLF: a valid start, so only the size can cause
    // the refusal.
    const std::string header = "[" + gbk(std::string(manifest_section)) + "]\r\n";
    const std::string huge = dl() + "/huge.qorvani";
    write_file(huge, header);
    // Grown to 512 << 20 = 536870912 bytes; the extra bytes read as zeros, and on filesystems that
    // support it no blocks are allocated for them.
    fs::resize_file(huge, std::uintmax_t{512} << 20);
    // The same header alone, as the memory baseline.
    write_file(dl() + "/small.qorvani", header);
    for (const char* command : {"merge", "verify", "repair"}) {
        SCOPED_TRACE(command);
        const CliRun run = cli({command, huge});
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(contains(run.err, messages::manifest_wrong)) << run.err;
        // No more memory than for a manifest of one line (sanitizers add their own).
        const CliRun small = cli({command, dl() + "/small.qorvani"});
        // Within 16 * 1024 KiB (16 MiB) of the small run, far less than reading 512 MiB would
        // cost.
        EXPECT_LT(run.peak_kib, small.peak_kib + 16 * 1024);
    }
}

}  // namespace
}  // namespace sundrel::testing
