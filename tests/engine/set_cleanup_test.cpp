// What a join does with its set once the joined file is in place, one policy for the
// merge and the foreign join: a file proven the set's own is deleted, any other
// trashed, and nothing but a file or a link is either. What stands at a piece's name
// by then (put there while the user was asked, or left there before an interrupted
// merge was finished) decides.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/commands/foreign_join.h"
#include "engine/manifest/check_data.h"
#include "engine/manifest/manifest_value.h"
#include "engine/manifest/piece_manifest.h"
#include "foundation/gbk_text.h"
#include "foundation/profile_file.h"
#include "tests/engine/engine_fixture.h"

namespace sundrel::testing {
namespace {

namespace fs = std::filesystem;

enum class Join {
    merge,           // asked about replacing an earlier file of the target's name
    merge_finished,  // the target already whole: the set is only cleared away
    foreign,         // asked whether the pieces go
};
enum class Put { fifo, folder, link };

class SetCleanupTest : public EngineTest {
  public:
    std::string target() const { return dir.file("f.bin"); }
    std::string piece(int n) const { return dir.file("f_" + std::to_string(n) + ".bin"); }
    std::string manifest() const { return dir.file("f.qorvani"); }
    // Where a link at a piece's name leads: the piece's bytes, outside the set.
    std::string elsewhere() const { return dir.file("elsewhere/copy"); }

    // Piece 2 gives way to `put`.
    void put_at_piece(Put put) {
        const std::string bytes = read_file(piece(2));
        fs::remove(piece(2));
        switch (put) {
            case Put::fifo:
                ASSERT_EQ(::mkfifo(piece(2).c_str(), 0600), 0);
                break;
            case Put::folder:
                fs::create_directory(piece(2));
                break;
            case Put::link:
                write_file(elsewhere(), bytes);
                fs::create_symlink(elsewhere(), piece(2));
                break;
        }
    }

    // Without check data nothing proves a piece the set's own.
    void drop_check_data() {
        for (const std::string& key : {std::string(whole_size_key), std::string(whole_hash_key),
                                       piece_size_key(1), piece_hash_key(1), piece_size_key(2),
                                       piece_hash_key(2), piece_size_key(3), piece_hash_key(3)}) {
            ASSERT_TRUE(profile_write(manifest(), gbk(manifest_section), gbk(key),
                                      encode_manifest_value("")));
        }
    }

    // A line of its own for each piece proves it.
    void write_sums() {
        std::string text;
        for (int n = 1; n <= 3; ++n) {
            text += sha256_of(read_file(piece(n))) + "  f_" + std::to_string(n) + ".bin\n";
        }
        write_file(dir.file("SHA256SUMS"), text);
    }
};

TEST_F(SetCleanupTest, OnlyFilesAndLinksGoAfterAJoin) {
    struct Case {
        Join join;
        bool proven;
        Put put;
    };
    std::vector<Case> cases;
    for (const Join join : {Join::merge, Join::merge_finished, Join::foreign}) {
        for (const bool proven : {true, false}) {
            for (const Put put : {Put::fifo, Put::folder, Put::link}) {
                // An interrupted merge is finished only against its check data.
                if (join != Join::merge_finished || proven) {
                    cases.push_back({join, proven, put});
                }
            }
        }
    }
    const std::string content = random_bytes(9000, 17);
    for (const Case& c : cases) {
        const char* const joins[] = {"merge", "finished merge", "foreign join"};
        const char* const puts[] = {"a FIFO", "a folder", "a link"};
        SCOPED_TRACE(std::string(joins[static_cast<int>(c.join)]) +
                     (c.proven ? ", proven: " : ", unproven: ") + puts[static_cast<int>(c.put)]);
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            fs::remove_all(entry.path());
        }
        fs::create_directory(dir.file("elsewhere"));
        split_into("f.bin", content, "3");
        if (c.join == Join::foreign) {
            fs::remove(manifest());
            if (c.proven) {
                write_sums();
            }
        } else if (!c.proven) {
            drop_check_data();
        }
        prompter = ScriptedPrompter();
        prompter.answer_always(true);
        desktop.trashed.clear();
        CommandOutcome outcome = CommandOutcome::stopped;
        // The one question comes after the join and before the set is cleared away.
        bool asked = false;
        const auto put_when_asked = [&](const std::string&) {
            ASSERT_FALSE(asked) << "one question";
            asked = true;
            put_at_piece(c.put);
        };
        if (c.join == Join::foreign) {
            prompter.on_ask = put_when_asked;
            outcome = join_foreign_set({piece(1), {}, PieceDisposal::ask}, context());
        } else if (c.join == Join::merge) {
            write_file(target(), "an earlier file");
            prompter.on_ask = put_when_asked;
            outcome = merge(manifest());
        } else {
            write_file(target(), content);
            put_at_piece(c.put);
            outcome = merge(manifest());
        }
        ASSERT_EQ(outcome, CommandOutcome::completed) << prompter.last_text();
        EXPECT_EQ(read_file(target()), content);

        // A link goes as the file it stands for would; a folder or a FIFO stays, and
        // stays out of the trash.
        struct stat info {};
        const bool left = ::lstat(piece(2).c_str(), &info) == 0;
        if (c.put == Put::link) {
            EXPECT_EQ(left, !c.proven);
            EXPECT_EQ(read_file(elsewhere()), content.substr(3000, 3000));
        } else {
            EXPECT_TRUE(left &&
                        (c.put == Put::fifo ? S_ISFIFO(info.st_mode) : S_ISDIR(info.st_mode)));
        }
        std::vector<std::string> trashed;
        for (const int n : {1, 2, 3}) {
            const bool gone_as_file = n != 2 || c.put == Put::link;
            if (c.proven) {
                EXPECT_EQ(fs::exists(piece(n)), !gone_as_file) << n;
            } else if (gone_as_file) {
                trashed.push_back(piece(n));
            }
        }
        if (!c.proven && c.join != Join::foreign) {
            trashed.push_back(manifest());
        }
        EXPECT_EQ(desktop.trashed, trashed);
    }
}

}  // namespace
}  // namespace sundrel::testing
