/*
 * Checks that a command stopping on a failed file operation gives the prompter the system's error
 * text as a separate reason, while the message itself stays unchanged. Each table case empties the
 * fixture folder and prepares a source file or a split set. It then arms a FaultyFileSystem with
 * one fault and one errno and runs split or merge through an EngineContext built on that file
 * system. Other tests cover repair and verify reports, a real permission failure through
 * LinuxFileSystem, a lookup fault that a merge survives, and a stop with no file failure, which
 * must carry an empty reason.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include <unistd.h>

#include "engine/base/file_error.h"
#include "engine/base/messages.h"
#include "engine/commands/repair_command.h"
#include "engine/commands/verify_command.h"
#include "platform/linux_file_system.h"
#include "tests/engine/engine_fixture.h"

namespace sundrel::testing {
namespace {

namespace fs = std::filesystem;

// The expected reason is the C library's strerror text for the errno the fault was armed with, so
// the comparison follows whatever wording the running platform uses.
std::string reason_of(int error) {
    return std::strerror(error);
}

// A command that gives up on a failed file operation hands the system's reason on with
// its message; the message itself stays as it is.
class FailureReasonTest : public EngineTest {};

TEST_F(FailureReasonTest, InjectedFaultsGiveTheirReason) {
    struct Case {
        const char* name;
        std::function<void(FaultyFileSystem&)> fault;
        int error;
        bool merge;
        std::string message;
        // Recovery pieces the split should write; only the recovery-piece case sets 1, and every
        // other case keeps 0.
        int recovery_pieces = 0;
    };
    const Case cases[] = {
        {"split: disk full in piece 2",
         [](FaultyFileSystem& f) { f.fail_write_after_bytes("report_2.doc", 100); }, ENOSPC, false,
         messages::piece_write_head + dir.file("report_2.doc") + messages::piece_write_tail},
        {"split: piece refused", [](FaultyFileSystem& f) { f.fail_create_for("report_2"); }, EACCES,
         false, messages::piece_write_head + dir.file("report_2.doc") + messages::piece_write_tail},
        {"split: manifest full",
         [](FaultyFileSystem& f) { f.fail_write_after_bytes(".qorvani", 90); }, ENOSPC, false,
         messages::manifest_write_failed},
        // Written on a thread of its own: the reason comes back with the failure.
        {"split: disk full in a recovery piece",
         [](FaultyFileSystem& f) { f.fail_write_after_bytes("report_r1.qrec", 100); }, ENOSPC,
         false,
         messages::piece_write_head + dir.file("report_r1.qrec") + messages::piece_write_tail, 1},
        {"split: source unreadable", [](FaultyFileSystem& f) { f.fail_read_for("report.doc"); },
         EIO, false, messages::read_failed},
        {"merge: disk full",
         [](FaultyFileSystem& f) { f.fail_write_after_bytes("report.doc", 1000); }, ENOSPC, true,
         messages::target_write_failed},
        {"merge: piece unreadable", [](FaultyFileSystem& f) { f.fail_read_for("report_2"); }, EIO,
         true, messages::piece_read_failed},
        {"merge: manifest unreadable", [](FaultyFileSystem& f) { f.fail_open_for(".qorvani"); },
         EACCES, true, messages::manifest_wrong},
    };
    // Each case starts from an empty folder, so pieces or manifests left by the previous case
    // can't be picked up; remove_all also clears any subfolder.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            fs::remove_all(entry.path());
        }
        const std::string content = random_bytes(3000);
        std::string manifest;
        // Merge cases need a set to merge, so split_into writes one before the faulty file system
        // exists; only the merge then meets the fault.
        if (c.merge) {
            manifest = split_into("report.doc", content, "2");
        } else {
            write_file(dir.file("report.doc"), content);
        }
        FaultyFileSystem faulty;
        // The errno the armed fault reports, which reason_of(c.error) below expects back.
        faulty.set_error(c.error);
        c.fault(faulty);
        ScriptedPrompter boxes;
        // Every question is answered yes, so the command runs on to the faulty operation instead
        // of stopping at a prompt.
        boxes.answer_always(true);
        SourceBackup unused(faulty, boxes);
        // The context swaps in the faulty file system and this case's prompter, and keeps the
        // fixture's desktop and options.
        const EngineContext with_faults{boxes, faulty, desktop, options, unused};
        // options belongs to the fixture and outlives each pass, so recovery_pieces is set every
        // time; otherwise the 1 from the recovery case would carry into later cases.
        options.options().recovery_pieces = c.recovery_pieces;
        if (c.merge) {
            EXPECT_EQ(merge_from_manifest(manifest, with_faults), CommandOutcome::stopped);
        } else {
            SplitRequest request = by_count(dir.file("report.doc"), "2");
            EXPECT_EQ(split_file(request, with_faults), CommandOutcome::stopped);
        }
        // The last dialog text is the plain message and the errno text is checked separately in
        // reasons; the ASSERT ends the case before back() could be called on an empty vector.
        EXPECT_EQ(boxes.last_text(), c.message);
        ASSERT_FALSE(boxes.reasons.empty());
        EXPECT_EQ(boxes.reasons.back(), reason_of(c.error));
    }
}

// What can't be looked at is never taken for the set's own: a merge that couldn't tell
// what a piece's name holds leaves it, and takes only what it could.
TEST_F(FailureReasonTest, AnEntryThatCantBeLookedAtStays) {
    const std::string content = random_bytes(3000);
    const std::string manifest = split_into("report.doc", content, "2");
    // The source is removed so the merge has to recreate it; the read below compares the result
    // with the original 3000 bytes.
    fs::remove(dir.file("report.doc"));
    FaultyFileSystem faulty;
    // Only looking up report_2's name fails. Reading the piece still works, so the merged bytes
    // are whole.
    faulty.fail_lookup_for("report_2");
    ScriptedPrompter boxes;
    boxes.answer_always(true);
    SourceBackup unused(faulty, boxes);
    const EngineContext with_faults{boxes, faulty, desktop, options, unused};
    // The merge completes. report_1.doc and the manifest are removed, but report_2.doc, whose name
    // couldn't be looked at, is left in place.
    EXPECT_EQ(merge_from_manifest(manifest, with_faults), CommandOutcome::completed);
    EXPECT_EQ(read_file(dir.file("report.doc")), content);
    EXPECT_FALSE(fs::exists(dir.file("report_1.doc")));
    EXPECT_TRUE(fs::exists(dir.file("report_2.doc")));
    EXPECT_FALSE(fs::exists(manifest));
}

// Repair and verify hand the system's reason on too: with the refusal of a repair that
// could not write, beside a piece a check could not read.
TEST_F(FailureReasonTest, RepairAndVerifyGiveTheirReason) {
    struct Case {
        const char* name;
        std::function<void(FaultyFileSystem&)> fault;
        int error;
        bool repair;
    };
    const Case cases[] = {
        {"repair: disk full",
         [](FaultyFileSystem& f) { f.fail_write_after_bytes("report_2.doc", 100); }, ENOSPC, true},
        {"repair: folder refuses", [](FaultyFileSystem& f) { f.fail_stage_for("report_2"); },
         EACCES, true},
        {"verify: piece unreadable", [](FaultyFileSystem& f) { f.fail_read_for("report_1"); }, EIO,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            fs::remove_all(entry.path());
        }
        // Recovery pieces are on only while splitting, so the set carries one recovery piece for
        // the repair cases; they are switched off again so nothing carries into the repair or into
        // later tests.
        options.options().recovery_pieces = 1;
        const std::string manifest = split_into("report.doc", random_bytes(3000), "2");
        options.options().recovery_pieces = 0;
        FaultyFileSystem faulty;
        faulty.set_error(c.error);
        c.fault(faulty);
        SourceBackup unused(faulty, prompter);
        const EngineContext with_faults{prompter, faulty, desktop, options, unused};
        if (c.repair) {
            // Piece 2 is deleted so the repair must write it again; the armed fault makes that
            // write fail, and the check below shows no partial piece is left.
            fs::remove(dir.file("report_2.doc"));
            const RepairReport report = repair_manifest(manifest, with_faults);
            EXPECT_EQ(report.ending, RepairReport::Ending::failed);
            EXPECT_EQ(report.refusal, messages::piece_write_head + dir.file("report_2.doc") +
                                          messages::piece_write_tail);
            EXPECT_EQ(report.reason, reason_of(c.error));
            EXPECT_FALSE(fs::exists(dir.file("report_2.doc")));
        } else {
            const SetReport report = verify_manifest(manifest, with_faults, false);
            // Only piece 1 fails to read, so its neighbour's reason must stay empty: a reason
            // belongs to the piece that failed.
            ASSERT_EQ(report.pieces.size(), 2u);
            EXPECT_EQ(report.pieces[0].state, PieceState::unreadable);
            EXPECT_EQ(report.pieces[0].reason, reason_of(c.error));
            EXPECT_EQ(report.pieces[1].reason, "");
        }
    }
}

// The real file system notes what the kernel said: a folder without write permission.
TEST_F(FailureReasonTest, AReadOnlyFolderGivesPermissionDenied) {
    // Root bypasses directory permission bits, so the 0555 folder would accept writes and EACCES
    // would never appear.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root ignores directory permissions";
    }
    LinuxFileSystem real;
    write_file(dir.file("report.doc"), random_bytes(3000));
    fs::create_directory(dir.file("locked"));
    // 0555 leaves the folder readable and enterable but not writable, so creating the first piece
    // inside it fails in the kernel with EACCES.
    fs::permissions(dir.file("locked"), fs::perms(0555));
    ScriptedPrompter boxes;
    boxes.answer_always(true);
    SourceBackup unused(real, boxes);
    SplitRequest request = by_count(dir.file("report.doc"), "2");
    request.save_directory = dir.file("locked/");
    EXPECT_EQ(split_file(request, {boxes, real, desktop, options, unused}),
              CommandOutcome::stopped);
    // Write permission is restored before any expectation, so the folder can still be emptied
    // afterwards even if one of them fails.
    fs::permissions(dir.file("locked"), fs::perms(0755));
    EXPECT_EQ(boxes.last_text(), messages::piece_write_head + dir.file("locked/report_1.doc") +
                                     messages::piece_write_tail);
    ASSERT_FALSE(boxes.reasons.empty());
    EXPECT_EQ(boxes.reasons.back(), reason_of(EACCES));
}

// A failure without a system reason (a message that isn't about a file operation) comes
// without one, even after a failure that was dealt with.
TEST_F(FailureReasonTest, AStopWithoutAFileFailureHasNoReason) {
    // A file error is noted first, the way an earlier handled failure would leave one; the later
    // stop must not inherit its ENOENT reason.
    note_file_error(std::error_code(ENOENT, std::generic_category()));
    write_file(dir.file("report.doc"), random_bytes(3000));
    prompter.answer_always(true);
    // A count of "0" stops the split with a message that has nothing to do with a file operation.
    EXPECT_EQ(split(by_count(dir.file("report.doc"), "0")), CommandOutcome::stopped);
    ASSERT_FALSE(prompter.reasons.empty());
    EXPECT_EQ(prompter.reasons.back(), "");
}

}  // namespace
}  // namespace sundrel::testing
