// Split and merge with recovery pieces: what the split writes and records, and which
// losses a merge rebuilds byte for byte and which it refuses with nothing changed.
#include <gtest/gtest.h>
#include <algorithm>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/base/messages.h"
#include "engine/manifest/check_data.h"
#include "engine/manifest/manifest_value.h"
#include "engine/manifest/naming.h"
#include "engine/manifest/piece_manifest.h"
#include "engine/manifest/recovery_keys.h"
#include "engine/recovery/recovery_writer.h"
#include "foundation/gbk_text.h"
#include "foundation/profile_file.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/cancel_at.h"

namespace sundrel::testing {
namespace {

namespace fs = std::filesystem;

// How a split cuts: by count, by size in KB or at a keyword.
struct Cut {
    // 0 cuts by count, 1 by size and 2 at a keyword; the value goes through split_mode_at, and
    // joined tests for 2.
    std::int32_t mode;
    std::string amount;  // count, size or keyword
};
const Cut count_of(const char* n) {
    return {0, n};
}
const Cut kb_of(const char* size) {
    return {1, size};
}
// The keyword that keyword cuts split at; joined erases it from the expected result.
const std::string keyword = "<<CUT>>";

// deleted removes the file, flipped alters one byte in the middle, truncated drops the last byte,
// and grown appends four bytes.
enum class Harm { deleted, flipped, truncated, grown };

// A piece (1..K) or, negative, a recovery piece (-1..-R), and what happens to it.
struct Loss {
    int file;
    Harm harm;
};

class RecoveryCommandTest : public EngineTest {
  protected:
    std::string source() const { return dir.file("data.bin"); }
    std::string manifest() const { return dir.file("data.qorvani"); }
    // Names as the engine builds them for this source, such as data_2.bin for a piece and
    // data_r2.qrec for a recovery piece.
    std::string piece(int n) const { return piece_path_of(dir.path(), source(), n); }
    std::string recovery_piece(int i) const {
        return recovery_piece_path_of(dir.path(), source(), i);
    }
    // Positive numbers are pieces and negative numbers recovery pieces, so -2 gives recovery piece
    // 2.
    std::string file_of(int file) const { return file > 0 ? piece(file) : recovery_piece(-file); }

    // One request serves every mode: the amount is put into the count (via by_count), the size
    // text and the keyword, and the mode is set from cut.mode.
    SplitRequest request_for(const Cut& cut) {
        SplitRequest request = by_count(source(), cut.amount);
        request.mode = split_mode_at(cut.mode);
        request.size_text = cut.amount;
        request.keyword = cut.amount;
        return request;
    }

    // Splits `content` with `recovery` recovery pieces; the source is then removed.
    void split_with(const std::string& content, const Cut& cut, int recovery, bool encipher) {
        write_file(source(), content);
        options.options().encrypt_pieces = encipher;
        options.options().recovery_pieces = recovery;
        // The split gets its own prompter that answers yes. The split's messages then stay out of
        // the fixture prompter's texts, which the tests check after the merge.
        ScriptedPrompter answers;
        answers.answer_always(true);
        SourceBackup unused(files, answers);
        SplitRequest request = request_for(cut);
        ASSERT_EQ(split_file(request, {answers, files, desktop, options, unused}),
                  CommandOutcome::completed)
            << answers.last_text();
        // Removing the source makes the merge write the file anew from the pieces.
        fs::remove(source());
    }

    void harm(const Loss& loss) {
        const std::string path = file_of(loss.file);
        std::string bytes = read_file(path);
        switch (loss.harm) {
            case Harm::deleted:
                fs::remove(path);
                return;
            case Harm::flipped:
                ASSERT_FALSE(bytes.empty()) << path;
                // XOR with 0x40 changes the middle byte but keeps the length.
                bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x40);
                break;
            case Harm::truncated:
                ASSERT_FALSE(bytes.empty()) << path;
                bytes.pop_back();
                break;
            case Harm::grown:
                bytes += "more";
                break;
        }
        write_file(path, bytes);
    }

    // Maps each file name in the folder to its bytes. Equal snapshots mean nothing was added,
    // removed or changed.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> now;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            now[entry.path().filename().string()] = read_file(entry.path().string());
        }
        return now;
    }

    std::vector<std::string> names() const {
        std::vector<std::string> now;
        // The names come out sorted, because the map keeps its keys in order.
        for (const auto& [name, bytes] : snapshot()) {
            now.push_back(name);
        }
        return now;
    }

    static std::string unrepairable(const std::string& path) {
        return messages::unrepairable_head + path + messages::unrepairable_tail;
    }
};

// The file a merge gives back: a keyword split leaves the keyword out.
std::string joined(std::string content, const Cut& cut) {
    if (cut.mode == 2) {
        // Searches again from the start after each erase, so every occurrence of the keyword goes.
        for (auto at = content.find(keyword); at != std::string::npos; at = content.find(keyword)) {
            content.erase(at, keyword.size());
        }
    }
    return content;
}

// Bytes with a keyword between parts of very different sizes: 30000, 1, 7000 and 2.
std::string keyword_content() {
    return random_bytes(30000, 11) + keyword + "x" + keyword + random_bytes(7000, 12) + keyword +
           "yz";
}

TEST_F(RecoveryCommandTest, LossesUpToTheRecoveryCountAreRebuiltAndMoreAreRefused) {
    struct Case {
        const char* name;
        std::string content;
        Cut cut;
        int recovery;
        bool encipher;
        std::vector<Loss> losses;
        int refused_naming;  // 0: rebuilt; else the piece the refusal names
    };
    const std::string plain = random_bytes(100000, 5);
    const std::string long_last = random_bytes(10000, 6);  // 3 KB pieces: 3072 × 3 and 784
    const std::string keyworded = keyword_content();
    // Keyword cuts use mode 2.
    const Cut by_keyword{2, keyword};
    using H = Harm;
    // clang-format off
    const Case cases[] = {
        {"one lost of five", plain, count_of("5"), 1, false, {{3, H::deleted}}, 0},
        {"first and last lost", plain, count_of("5"), 2, false,
            {{1, H::deleted}, {5, H::flipped}}, 0},
        {"the last, shorter piece lost", long_last, kb_of("3"), 1, false, {{4, H::deleted}}, 0},
        {"a full piece and the short last one", long_last, kb_of("3"), 2, false,
            {{1, H::truncated}, {4, H::grown}}, 0},
        {"keyword pieces, the largest and a 1-byte one", keyworded, by_keyword, 2, false,
            {{1, H::deleted}, {2, H::flipped}}, 0},
        {"keyword pieces, the two smallest", keyworded, by_keyword, 2, false,
            {{2, H::deleted}, {4, H::truncated}}, 0},
        {"keyword pieces, the short last one", keyworded, by_keyword, 1, false,
            {{4, H::flipped}}, 0},
        {"enciphered", plain, count_of("4"), 2, true, {{2, H::deleted}, {4, H::flipped}}, 0},
        {"enciphered, a piece and a recovery piece", plain, count_of("4"), 2, true,
            {{3, H::flipped}, {-1, H::deleted}}, 0},
        {"only recovery pieces lost", plain, count_of("5"), 2, false,
            {{-1, H::deleted}, {-2, H::flipped}}, 0},
        {"every piece lost, as many recovery pieces", random_bytes(30000, 7), count_of("3"), 3,
            false, {{1, H::deleted}, {2, H::deleted}, {3, H::flipped}}, 0},
        {"damage found while joining", plain, count_of("6"), 2, false,
            {{2, H::flipped}, {5, H::flipped}}, 0},
        {"two lost, one recovery piece", plain, count_of("5"), 1, false,
            {{2, H::deleted}, {4, H::deleted}}, 2},
        {"three damaged, two recovery pieces", plain, count_of("5"), 2, false,
            {{2, H::flipped}, {3, H::flipped}, {4, H::flipped}}, 2},
        {"a piece and both recovery pieces", plain, count_of("5"), 2, false,
            {{4, H::deleted}, {-1, H::flipped}, {-2, H::deleted}}, 4},
        {"damaged before a missing one", plain, count_of("5"), 1, false,
            {{2, H::flipped}, {4, H::deleted}}, 2},
        {"keyword pieces beyond repair", keyworded, by_keyword, 1, false,
            {{3, H::grown}, {4, H::deleted}}, 3},
        {"enciphered beyond repair", plain, count_of("4"), 1, true,
            {{1, H::deleted}, {3, H::flipped}}, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder, because the previous case leaves its merged file
        // behind.
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            fs::remove(entry.path());
        }
        split_with(c.content, c.cut, c.recovery, c.encipher);
        for (const Loss& loss : c.losses) {
            harm(loss);
        }
        // Taken after the harm, so a refused merge must leave the damaged set exactly as it was.
        const auto before = snapshot();
        ScriptedPrompter boxes;
        // A fresh prompter for each case, so texts() holds only this merge's messages.
        prompter = boxes;
        const CommandOutcome outcome = merge(manifest());
        if (c.refused_naming == 0) {
            EXPECT_EQ(outcome, CommandOutcome::completed);
            // The result names the rebuilt pieces and what the recovery pieces still cover.
            std::vector<int> rebuilt;
            for (const Loss& loss : c.losses) {
                // Only harmed pieces count as rebuilt; harmed recovery pieces are never named.
                if (loss.file > 0) {
                    rebuilt.push_back(loss.file);
                }
            }
            std::sort(rebuilt.begin(), rebuilt.end());
            // The expected message is merge_done, then, when any piece was rebuilt, a line with
            // the repaired file names in number order and a line with the spare losses. Spare
            // losses are recovery pieces minus losses; for example, two recovery pieces and one
            // loss give 1. When only recovery pieces were lost, the message is merge_done alone.
            std::string result = messages::merge_done;
            if (!rebuilt.empty()) {
                result += std::string("\r\n") + messages::repaired_head;
                for (std::size_t i = 0; i < rebuilt.size(); ++i) {
                    result +=
                        (i == 0 ? "" : "、") + fs::path(piece(rebuilt[i])).filename().string();
                }
                result += std::string("\r\n") + messages::spare_losses_head +
                          std::to_string(c.recovery - static_cast<int>(c.losses.size()));
            }
            EXPECT_EQ(prompter.texts(), std::vector<std::string>{result});
            EXPECT_EQ(read_file(source()), joined(c.content, c.cut));
            // Intact pieces, recovery pieces and manifest are gone; the damaged ones,
            // which are no longer proven to be the set's, went to the trash.
            std::vector<std::string> left;
            for (const std::string& name : names()) {
                // Files the desktop moved to the trash are set aside; of the rest, only the merged
                // file may remain.
                if (std::find(desktop.trashed.begin(), desktop.trashed.end(), dir.file(name)) ==
                    desktop.trashed.end()) {
                    left.push_back(name);
                }
            }
            EXPECT_EQ(left, std::vector<std::string>{"data.bin"});
            // Cleared so the next case starts with no trashed paths.
            desktop.trashed.clear();
        } else {
            // In every refused case here, the piece named is the lowest-numbered harmed piece, and
            // the folder matches the snapshot taken after the harm.
            EXPECT_EQ(outcome, CommandOutcome::stopped);
            EXPECT_EQ(prompter.texts(),
                      std::vector<std::string>{unrepairable(piece(c.refused_naming))});
            EXPECT_EQ(snapshot(), before);
        }
    }
}

// With more than one piece lost, the later ones are rebuilt in the pass for the first
// and wait in an unnamed scratch file beside the merged file; when that file fills up,
// or the folder has no room for it, they are rebuilt in passes of their own. The file
// comes back the same every way, and nothing is left beside it.
TEST_F(RecoveryCommandTest, LaterLostPiecesWaitInAScratchFileOrAreRebuiltAgain) {
    enum class Room { enough, scratch_fills_up, none_for_scratch };
    struct Case {
        const char* name;
        Room room;
        bool scratch_taken;
    };
    const Case cases[] = {
        {"kept in a scratch file", Room::enough, true},
        {"the scratch file fills up halfway", Room::scratch_fills_up, true},
        {"no room for a scratch file", Room::none_for_scratch, false},
    };
    const std::string content = random_bytes(100000, 9);  // five pieces of 20000 bytes
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            fs::remove(entry.path());
        }
        split_with(content, count_of("5"), 3, false);
        // Three of five pieces are lost, against three recovery pieces. Piece 1 is the first lost
        // piece, and pieces 3 and 5 are the later ones.
        for (const int lost : {1, 3, 5}) {
            harm({lost, Harm::deleted});
        }
        FaultyFileSystem faulty;
        if (c.room == Room::scratch_fills_up) {
            // The scratch write fails after 25000 bytes: more than one 20000-byte piece, short of
            // the 40000 that the two waiting pieces need. In the no-room case, 30000 bytes beside
            // the merged file are likewise less than 40000.
            faulty.fail_scratch_write_after_bytes(dir.path(), 25000);
        } else if (c.room == Room::none_for_scratch) {
            // Room for the merged file, not for it and two pieces beside it.
            faulty.limit_free_space(dir.path(), 100000 + 30000);
        }
        ScriptedPrompter boxes;
        SourceBackup unused(faulty, boxes);
        EXPECT_EQ(merge_from_manifest(manifest(), {boxes, faulty, desktop, options, unused}),
                  CommandOutcome::completed)
            << boxes.last_text();
        EXPECT_EQ(read_file(source()), content);
        EXPECT_EQ(names(), std::vector<std::string>{"data.bin"});
        // A scratch file is asked for once when there is room, even if it later fills up, and
        // never when the free space rules it out.
        EXPECT_EQ(faulty.calls_of("scratch").size(), c.scratch_taken ? 1U : 0U);
    }
}

TEST_F(RecoveryCommandTest, BrokenRecoveryKeysRefuseTheManifest) {
    struct Case {
        const char* key;
        std::string value;
        bool rebuilt;  // else refused: a deleted key switches no check off
    };
    const Case cases[] = {
        {"恢复文件数", "", false},
        {"恢复文件数", "0", false},
        {"恢复文件数", "300", false},
        {"恢复文件数", "2x", false},
        {"恢复文件大小2", "", false},
        {"恢复文件大小2", "-5", false},
        {"恢复文件校验1", "", false},
        {"恢复文件校验1", std::string(64, 'G'), false},
        // Where the pieces' paths are recorded, the recovery pieces' are too.
        {"恢复文件路径1", "", false},
        // A recovery piece of its own name in another folder is the set's.
        {"恢复文件路径2", "elsewhere/data_r2.qrec", true},
    };
    const std::string content = random_bytes(30000, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            fs::remove_all(entry.path());
        }
        // A fresh three-piece split with two recovery pieces for each case.
        split_with(content, count_of("3"), 2, false);
        // Overwrites one recovery key in the manifest's section with the case's value, encoded the
        // way manifest values are written.
        ASSERT_TRUE(profile_write(manifest(), gbk(manifest_section), gbk(c.key),
                                  encode_manifest_value(c.value)));
        // A deleted piece makes the merge need the recovery pieces, so their keys are read.
        harm({2, Harm::deleted});
        ScriptedPrompter boxes;
        boxes.answer({false});
        prompter = boxes;
        if (c.rebuilt) {
            EXPECT_EQ(merge(manifest()), CommandOutcome::completed);
            EXPECT_EQ(read_file(source()), content);
        } else {
            const auto before = snapshot();
            EXPECT_EQ(merge(manifest()), CommandOutcome::stopped);
            // Every broken key gets the same manifest_wrong message and leaves the folder
            // untouched.
            EXPECT_EQ(prompter.texts(), std::vector<std::string>{messages::manifest_wrong});
            EXPECT_EQ(snapshot(), before);
        }
    }
}

TEST_F(RecoveryCommandTest, ARebuiltMergeAsksBeforeReplacingAnExistingFile) {
    const std::string content = random_bytes(50000, 3);
    // The same split is redone for each answer, with an older file written at the target before
    // the merge.
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace);
        split_with(content, count_of("4"), 1, false);
        harm({2, Harm::deleted});
        write_file(source(), "an older file");
        const auto before = snapshot();
        ScriptedPrompter boxes;
        boxes.answer({replace});
        prompter = boxes;
        // The question names the target path.
        const std::string question =
            messages::target_named_head + source() + messages::target_named_tail;
        if (replace) {
            EXPECT_EQ(merge(manifest()), CommandOutcome::completed);
            // After yes, the message names data_2.bin as repaired and 0 spare losses: one recovery
            // piece, one loss.
            EXPECT_EQ(
                prompter.texts(),
                (std::vector<std::string>{question, std::string(messages::merge_done) + "\r\n" +
                                                        messages::repaired_head + "data_2.bin\r\n" +
                                                        messages::spare_losses_head + "0"}));
            EXPECT_EQ(read_file(source()), content);
        } else {
            EXPECT_EQ(merge(manifest()), CommandOutcome::stopped);
            // After no, only the question was shown, and the snapshot shows nothing changed.
            EXPECT_EQ(prompter.texts(), std::vector<std::string>{question});
            EXPECT_EQ(snapshot(), before);
        }
    }
}

TEST_F(RecoveryCommandTest, ACancelledRebuildChangesNothing) {
    struct Case {
        const char* name;
        std::vector<Loss> losses;
        // The predicate CancelAt gets with the token; each case's merge must end cancelled at such
        // a report.
        std::function<bool(const ProgressReport&)> when;
    };
    const Case cases[] = {
        // The set is checked first once the join found a file it took for intact damaged.
        {"while checking the set",
         {{2, Harm::deleted}, {4, Harm::flipped}},
         [](const ProgressReport& r) { return r.step == ProgressStep::checking && r.pieces > 0; }},
        {"while joining the rebuilt pieces",
         {{2, Harm::deleted}},
         [](const ProgressReport& r) { return r.step == ProgressStep::joining && r.piece == 3; }},
    };
    const std::string content = random_bytes(60000, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        split_with(content, count_of("4"), 2, false);
        for (const Loss& loss : c.losses) {
            harm(loss);
        }
        const auto before = snapshot();
        CancelToken token;
        CancelAt observer(token, c.when);
        EngineContext cancellable = context();
        cancellable.progress = &observer;
        cancellable.cancel = &token;
        ScriptedPrompter boxes;
        prompter = boxes;
        // A cancel shows no message and leaves the folder as the snapshot found it.
        EXPECT_EQ(merge_from_manifest(manifest(), cancellable), CommandOutcome::cancelled);
        EXPECT_TRUE(token.cancelled());
        EXPECT_TRUE(prompter.texts().empty());
        EXPECT_EQ(snapshot(), before);
        // Cleaned after each case here, because split_with does not empty the folder.
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            fs::remove(entry.path());
        }
    }
}

// The files a rebuilt merge takes for intact are checked as it reads them, in the one
// pass; the set is checked on its own first only once one of them fails.
TEST_F(RecoveryCommandTest, ARebuiltMergeChecksTheSetFirstOnlyAfterASurprise) {
    struct Case {
        const char* name;
        std::vector<Loss> losses;
        bool checked_first;
    };
    const Case cases[] = {
        {"a piece deleted", {{2, Harm::deleted}}, false},
        {"a piece truncated", {{3, Harm::truncated}}, false},
        {"a recovery piece not read damaged", {{2, Harm::deleted}, {-2, Harm::flipped}}, false},
        {"a piece read damaged", {{2, Harm::deleted}, {4, Harm::flipped}}, true},
        {"a piece joined damaged", {{3, Harm::deleted}, {1, Harm::flipped}}, true},
        {"a recovery piece read damaged", {{2, Harm::deleted}, {-1, Harm::flipped}}, true},
    };
    const std::string content = random_bytes(60000, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        split_with(content, count_of("4"), 2, false);
        for (const Loss& loss : c.losses) {
            harm(loss);
        }
        CancelToken token;
        bool checked = false;
        // This observer never cancels; it only records whether a checking report with pieces above
        // 0 was ever seen.
        CancelAt observer(token, [&checked](const ProgressReport& r) {
            checked = checked || (r.step == ProgressStep::checking && r.pieces > 0);
            return false;
        });
        EngineContext watched = context();
        watched.progress = &observer;
        EXPECT_EQ(merge_from_manifest(manifest(), watched), CommandOutcome::completed)
            << prompter.last_text();
        // Only the cases whose damage is met while reading or joining trigger the separate check
        // of the set.
        EXPECT_EQ(checked, c.checked_first);
        EXPECT_TRUE(read_file(source()) == content);
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            fs::remove(entry.path());
        }
    }
}

TEST_F(RecoveryCommandTest, AMergeStoppedAfterItsFileWasInPlaceRemovesTheRecoveryPiecesToo) {
    const std::string content = random_bytes(40000, 8);
    split_with(content, count_of("4"), 2, false);
    // The source is written back after the split, so the target already holds the same content
    // when the merge starts.
    write_file(source(), content);
    harm({-2, Harm::flipped});  // not a recovery piece of this set any more: it stays
    EXPECT_EQ(merge(manifest()), CommandOutcome::completed);
    // The pieces, the manifest and the intact recovery piece are removed; the altered recovery
    // piece stays beside the file.
    EXPECT_EQ(names(), (std::vector<std::string>{"data.bin", "data_r2.qrec"}));
}

TEST_F(RecoveryCommandTest, TheFileIsNeverRebuiltOverARecoveryPiece) {
    split_with(random_bytes(40000, 9), count_of("4"), 2, false);
    // Points the manifest's source key at recovery piece 1, so the merged file would be written
    // over it. The merge must refuse the manifest and change nothing.
    ASSERT_TRUE(profile_write(manifest(), gbk(manifest_section), gbk(source_key),
                              encode_manifest_value(recovery_piece(1))));
    const auto before = snapshot();
    EXPECT_EQ(merge(manifest()), CommandOutcome::stopped);
    EXPECT_EQ(prompter.texts(), std::vector<std::string>{messages::manifest_wrong});
    EXPECT_EQ(snapshot(), before);
}

TEST_F(RecoveryCommandTest, SplitWritesRecoveryPiecesAndRecordsThem) {
    // Runs once with piece paths recorded and once without.
    for (const bool with_paths : {true, false}) {
        SCOPED_TRACE(with_paths);
        options.options().write_piece_paths = with_paths;
        const std::string content = random_bytes(10000, 2);
        write_file(source(), content);
        options.options().recovery_pieces = 3;
        prompter.answer_always(true);
        SplitRequest request = request_for(kb_of("3"));  // 3072 three times and 784
        ASSERT_EQ(split(request), CommandOutcome::completed);

        const auto written = PieceManifest::load(manifest());
        EXPECT_EQ(written.value(recovery_keys::count), "3");
        for (int i = 1; i <= 3; ++i) {
            const std::string number = std::to_string(i);
            const std::string bytes = read_file(recovery_piece(i));
            // As large as the largest piece, recorded as it is on disk.
            EXPECT_EQ(bytes.size(), 3072u);
            EXPECT_EQ(written.value(std::string(recovery_keys::path_prefix) + number),
                      with_paths ? recovery_piece(i) : "");
            EXPECT_EQ(written.value(std::string(recovery_keys::size_prefix) + number), "3072");
            EXPECT_EQ(written.value(std::string(recovery_keys::hash_prefix) + number),
                      xxh128_of(bytes));
        }
        // Exactly three recovery pieces are made.
        EXPECT_FALSE(fs::exists(recovery_piece(4)));
        // The whole file's keys are there as without recovery pieces.
        EXPECT_EQ(written.value(whole_hash_key), sha256_of(content));
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            fs::remove(entry.path());
        }
    }
}

TEST_F(RecoveryCommandTest, TooManyPiecesAndRecoveryPiecesAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* name;
        std::string content;
        Cut cut;
        int recovery;
        bool refused;
    };
    std::string many_parts;
    // 254 five-byte parts, each followed by the keyword, then a last part: 255 keyword pieces.
    for (int part = 0; part < 254; ++part) {
        many_parts += random_bytes(5, static_cast<std::uint32_t>(part)) + keyword;
    }
    many_parts += "the 255th";
    const Case cases[] = {
        {"250 + 6", random_bytes(5000), count_of("250"), 6, true},
        {"253 + 2", random_bytes(5000), count_of("253"), 2, false},
        {"2 + 300", random_bytes(5000), count_of("2"), 300, true},
        {"255 + 1", random_bytes(5000), count_of("255"), 1, true},
        {"255 pieces, none", random_bytes(5000), count_of("255"), 0, false},
        {"255 keyword parts + 1", many_parts, {2, keyword}, 1, true},
        {"255 keyword parts + 0", many_parts, {2, keyword}, 0, false},
    };
    // Each refused case sums to more than 255 (250 + 6, 2 + 300, 255 + 1, 255 keyword parts + 1);
    // each allowed one sums to 255 or less.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            fs::remove(entry.path());
        }
        write_file(source(), c.content);
        options.options().recovery_pieces = c.recovery;
        ScriptedPrompter boxes;
        boxes.answer_always(true);
        prompter = boxes;
        SplitRequest request = request_for(c.cut);
        if (c.refused) {
            EXPECT_EQ(split(request), CommandOutcome::stopped);
            EXPECT_EQ(prompter.texts(), std::vector<std::string>{messages::too_many_fragments});
            // Refused before anything is written: only the source is left.
            EXPECT_EQ(names(), std::vector<std::string>{"data.bin"});
        } else {
            EXPECT_EQ(split(request), CommandOutcome::completed);
            // Recovery piece 1 exists exactly when recovery pieces were asked for.
            EXPECT_EQ(fs::exists(recovery_piece(1)), c.recovery > 0);
        }
    }
}

TEST_F(RecoveryCommandTest, ARecoveryPieceThatIsTheSourceIsRefused) {
    const std::string content = random_bytes(5000, 12);
    write_file(source(), content);
    fs::create_directory(dir.file("out"));
    // The hard link makes out/data_r2.qrec the same file as the source, so writing recovery piece
    // 2 there would write over the source.
    fs::create_hard_link(source(), dir.file("out/data_r2.qrec"));
    options.options().recovery_pieces = 2;
    SplitRequest request = request_for(count_of("3"));
    request.save_directory = dir.file("out/");
    prompter.answer_always(true);
    EXPECT_EQ(split(request), CommandOutcome::stopped);
    // The message names the linked path, and the source keeps its content.
    EXPECT_EQ(prompter.last_text(), messages::piece_is_source_head + dir.file("out/data_r2.qrec") +
                                        messages::piece_is_source_tail);
    EXPECT_EQ(read_file(source()), content);
    // Not even the first piece was written, so the check came before any write.
    EXPECT_FALSE(fs::exists(dir.file("out/data_1.bin")));
}

TEST_F(RecoveryCommandTest, ACancelledOrFailedSplitLeavesNoRecoveryPieces) {
    struct Case {
        const char* name;
        std::function<void(FaultyFileSystem&)> fault;
        CommandOutcome outcome;
        std::string message;  // empty for a cancel
    };
    const Case cases[] = {
        {"cancelled while writing them", [](FaultyFileSystem&) {}, CommandOutcome::cancelled, ""},
        {"the second can't be created", [](FaultyFileSystem& f) { f.fail_create_for("_r2.qrec"); },
         CommandOutcome::stopped,
         messages::piece_write_head + dir.file("data_r2.qrec") + messages::piece_write_tail},
        {"disk full in the first",
         [](FaultyFileSystem& f) { f.fail_write_after_bytes("_r1.qrec", 1000); },
         CommandOutcome::stopped,
         messages::piece_write_head + dir.file("data_r1.qrec") + messages::piece_write_tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            fs::remove(entry.path());
        }
        write_file(source(), random_bytes(100000, 3));
        FaultyFileSystem faulty;
        c.fault(faulty);
        options.options().recovery_pieces = 2;
        ScriptedPrompter boxes;
        boxes.answer_always(true);
        SourceBackup own_backup(faulty, boxes);
        CancelToken token;
        // Only the cancel case cancels, at the first recovering report with work done.
        CancelAt observer(token, [&c](const ProgressReport& r) {
            return c.message.empty() && r.step == ProgressStep::recovering && r.done > 0;
        });
        // Unlike the other contexts here, this one carries the observer and the token.
        EngineContext run{boxes, faulty, desktop, options, own_backup, &observer, &token};
        SplitRequest request = request_for(count_of("4"));
        EXPECT_EQ(split_file(request, run), c.outcome);
        // Whatever stopped the split, neither recovery piece is left.
        EXPECT_FALSE(fs::exists(recovery_piece(1)));
        EXPECT_FALSE(fs::exists(recovery_piece(2)));
        if (c.message.empty()) {
            // As before the split.
            EXPECT_EQ(names(), std::vector<std::string>{"data.bin"});
        } else {
            // A failure's message names the recovery piece that failed.
            EXPECT_EQ(boxes.last_text(), c.message);
        }
    }
}

// The recovery pieces are coded from a second read of the source: when someone changes
// it while the split runs, they would not rebuild the pieces written. The split stops as
// a read failure, with no system reason, and the folder is as it was.
TEST_F(RecoveryCommandTest, ASourceChangedUnderTheSplitStopsIt) {
    struct Case {
        const char* name;
        Cut cut;
        std::int64_t changed;  // offset in the source
    };
    // Four pieces of 25000 bytes by count; by 30 KB three of 30720 and a last of 7840.
    const Case cases[] = {
        {"in the first piece", count_of("4"), 100},
        {"in the third, after two pieces are written", count_of("4"), 60000},
        {"the last byte", count_of("4"), 99999},
        {"the first byte of the short last piece", kb_of("30"), 92160},
        {"the last byte of the short last piece", kb_of("30"), 99999},
    };
    const std::string content = random_bytes(100000, 23);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            fs::remove(entry.path());
        }
        write_file(source(), content);
        const auto before = snapshot();
        FaultyFileSystem changing;
        // Changes the byte at c.changed once the source has been read a first time, so the later
        // read for the recovery pieces sees different bytes. 92160 is 3 × 30720, the first byte of
        // the short last piece.
        changing.change_after_first_read("data.bin", c.changed);
        options.options().recovery_pieces = 2;
        ScriptedPrompter boxes;
        boxes.answer_always(true);
        SourceBackup own_backup(changing, boxes);
        SplitRequest request = request_for(c.cut);
        EXPECT_EQ(split_file(request, {boxes, changing, desktop, options, own_backup}),
                  CommandOutcome::stopped);
        // One read_failed message with an empty reason. The folder matches the snapshot taken
        // before the split, so any pieces already written are gone.
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{messages::read_failed});
        EXPECT_EQ(boxes.reasons, std::vector<std::string>{""});
        EXPECT_EQ(snapshot(), before);
    }
}

// Pieces that are ranges of the source get their recovery pieces from the source while
// they are written; enciphered pieces, which are not, from the pieces read back after.
TEST_F(RecoveryCommandTest, OnlyPiecesThatAreNotTheSourcesBytesAreReadBack) {
    struct Case {
        Cut cut;
        bool encipher;
    } cases[] = {{count_of("4"), false}, {kb_of("20"), false}, {count_of("4"), true}};
    const std::string content = random_bytes(70000, 21);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cut.amount + (c.encipher ? " enciphered" : ""));
        // Cleared so only this split's calls are counted.
        files.clear_calls();
        ASSERT_NO_FATAL_FAILURE(split_with(content, c.cut, 2, c.encipher));
        const auto opened = files.calls_of("open_read");
        // Piece 1 is opened for reading only when enciphered, and then once, for the read back.
        EXPECT_EQ(std::count(opened.begin(), opened.end(), piece(1)), c.encipher ? 1 : 0);
        // Either way a lost piece comes back from them.
        fs::remove(piece(2));
        prompter.answer_always(true);
        // The merge deletes the manifest and pieces, and the loop below clears the rest before the
        // next case.
        EXPECT_EQ(merge(manifest()), CommandOutcome::completed) << prompter.last_text();
        EXPECT_EQ(read_file(source()), content);
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            fs::remove(entry.path());
        }
    }
}

}  // namespace
}  // namespace sundrel::testing
