// The merge against hostile manifests, through the engine with a desktop that records:
// a listed file that is not the set's own is never deleted, trashed or written, and is
// named in a line; the set's own files go as the slot rule says.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/base/messages.h"
#include "engine/base/sha256.h"
#include "engine/manifest/check_data.h"
#include "engine/manifest/manifest_value.h"
#include "engine/manifest/recovery_keys.h"
#include "foundation/gbk_text.h"
#include "foundation/profile_file.h"
#include "tests/engine/engine_fixture.h"

namespace sundrel::testing {
namespace {

namespace fs = std::filesystem;

// Hex SHA-256 of a string's bytes; gives a recovery entry a hash that matches the notes file's
// content.
std::string hash_of(const std::string& bytes) {
    return sha256_hex({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

class ConfinedMergeTest : public EngineTest {
  public:
    // home is the user's own folder, outside the set; notes and profile are files there that a
    // manifest may point at.
    std::string home() const { return dir.file("home"); }
    std::string notes() const { return home() + "/notes.txt"; }
    std::string profile() const { return home() + "/.profile"; }
    // Path of the n-th piece, as the split names it beside the source.
    std::string piece(int n) const { return dir.file("f_" + std::to_string(n) + ".bin"); }

    // Writes a key into the manifest section of f.qorvani, with section and key in GBK and the
    // value in the manifest's own encoding. An ASSERT inside a void helper ends only the helper,
    // not the test.
    void set(const std::string& key, const std::string& value) {
        ASSERT_TRUE(profile_write(dir.file("f.qorvani"), gbk(manifest_section), gbk(key),
                                  encode_manifest_value(value)));
    }

    // Snapshot of every file in home, by path and content, so the test can show the merge changed
    // none of them.
    std::map<std::string, std::string> home_files() const {
        std::map<std::string, std::string> files_now;
        for (const auto& entry : fs::directory_iterator(home())) {
            files_now[entry.path().string()] = read_file(entry.path().string());
        }
        return files_now;
    }
};

TEST_F(ConfinedMergeTest, ListedFilesThatAreNotTheSetsStayAndAreNamed) {
    struct Case {
        const char* name;
        int recovery;
        std::function<void(ConfinedMergeTest&)> edit;
        CommandOutcome outcome;
        std::vector<std::string> told;    // the user's files named in a line
        std::vector<int> trashed_pieces;  // slot-named pieces that failed their check
    };
    // clang-format off
    const Case cases[] = {
        {"fake recovery entry", 0,
         [](ConfinedMergeTest& t) {
             // The recovery entry's path, size and hash all match the user's notes; 16 is the
             // length of "the user's notes". Only the path shows that the file is not the set's
             // own.
             t.set(recovery_keys::count, "1");
             t.set(std::string(recovery_keys::path_prefix) + "1", t.notes());
             t.set(std::string(recovery_keys::size_prefix) + "1", "16");
             t.set(std::string(recovery_keys::hash_prefix) + "1", hash_of("the user's notes"));
         }, CommandOutcome::completed, {"notes"}, {}},
        {"piece at a user's file, no recovery pieces", 0,
         [](ConfinedMergeTest& t) { t.set(piece_key(2), t.notes()); },
         CommandOutcome::stopped, {}, {}},
        {"piece at a user's file, rebuilt", 1,
         [](ConfinedMergeTest& t) { t.set(piece_key(2), t.notes()); },
         CommandOutcome::completed, {"notes"}, {}},
        {"a known file with its true hash", 0,
         [](ConfinedMergeTest& t) { t.set(piece_key(2), t.profile()); },
         CommandOutcome::completed, {"profile"}, {}},
        {"a known file reached through ..", 0,
         [](ConfinedMergeTest& t) { t.set(piece_key(2), t.dir.file("sub/../home/.profile")); },
         CommandOutcome::completed, {"profile"}, {}},
        {"legacy manifest naming a user's file", 0,
         [](ConfinedMergeTest& t) {
             // Blanking the whole-file and per-piece size and hash keys leaves a manifest with no
             // check data, so the profile, whose content is piece 2's, must be refused by its path
             // alone.
             for (const std::string& key : {std::string(whole_size_key), std::string(whole_hash_key),
                                            piece_size_key(1), piece_hash_key(1),
                                            piece_size_key(2), piece_hash_key(2)}) {
                 t.set(key, "");
             }
             t.set(piece_key(2), t.profile());
         }, CommandOutcome::completed, {"profile"}, {}},
        {"a damaged slot-named piece, rebuilt", 1,
         [](ConfinedMergeTest& t) { write_file(t.piece(1), "damaged"); },
         CommandOutcome::completed, {}, {1}},
    };
    // clang-format on
    const std::string content = random_bytes(6000, 9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty directory, so no pieces, manifest or home from the last
        // case remain.
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            fs::remove_all(entry.path());
        }
        fs::create_directory(home());
        fs::create_directory(dir.file("sub"));
        // Recovery pieces are made only when the case asks, and the setting goes back to zero
        // before the merge runs.
        options.options().recovery_pieces = c.recovery;
        split_into("f.bin", content, "2");
        options.options().recovery_pieces = 0;
        write_file(notes(), "the user's notes");
        // The profile is a byte copy of piece 2, so a check by size and hash alone would take it
        // for the piece.
        write_file(profile(), read_file(piece(2)));
        c.edit(*this);
        // before is taken after the edit, which writes only to f.qorvani, so any change the merge
        // makes in home shows up.
        const auto before = home_files();
        // A fresh prompter drops anything recorded earlier, and every question is answered Yes.
        prompter = ScriptedPrompter();
        prompter.answer_always(true);
        desktop.trashed.clear();
        EXPECT_EQ(merge(dir.file("f.qorvani")), c.outcome);
        // No file in home is deleted, trashed or rewritten, whatever the outcome.
        EXPECT_EQ(home_files(), before);
        std::vector<std::string> told;
        // Each user file the merge refused must be named in exactly one told line, built from the
        // message head, the full path and the tail.
        for (const std::string& name : c.told) {
            told.push_back(messages::not_of_set_head +
                           (name == std::string("notes") ? notes() : profile()) +
                           messages::not_of_set_tail);
        }
        EXPECT_EQ(prompter.told, told);
        // Nothing under home may reach the trash, even in cases where trashed is not compared
        // below.
        for (const std::string& path : desktop.trashed) {
            EXPECT_FALSE(path.starts_with(home())) << path;
        }
        if (c.outcome == CommandOutcome::completed) {
            EXPECT_EQ(read_file(dir.file("f.bin")), content);
            std::vector<std::string> expected_trash;
            for (const int n : c.trashed_pieces) {
                expected_trash.push_back(piece(n));
            }
            // Without check data the manifest goes to the trash too.
            if (std::string(c.name).starts_with("legacy")) {
                expected_trash = {piece(1), dir.file("f.qorvani")};
            }
            EXPECT_EQ(desktop.trashed, expected_trash);
        }
    }
}

}  // namespace
}  // namespace sundrel::testing
