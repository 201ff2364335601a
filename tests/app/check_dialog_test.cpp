// The window's check: the dialog with each piece's state and the summary, and 修复
// when the recovery pieces can rebuild the set; both run as the window's commands.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/check_dialog.h"
#include "app/input_check.h"
#include "app/window_settings.h"
#include "engine/base/app_options.h"
#include "engine/base/digest.h"
#include "engine/base/messages.h"
#include "engine/commands/source_backup.h"
#include "engine/commands/split_command.h"
#include "engine/manifest/naming.h"
#include "engine/manifest/piece_manifest.h"
#include "engine/recovery/recovery_writer.h"
#include "tests/app/window_fixture.h"
#include "tests/support/file_bits.h"
#include "tests/support/large_files.h"

namespace sundrel::testing {
namespace {

namespace fs = std::filesystem;

// Pairs the text of each row's first two cells, in table order. Every row must have an item in
// both columns.
std::vector<std::pair<QString, QString>> rows_of(const QTableWidget& table) {
    std::vector<std::pair<QString, QString>> rows;
    for (int row = 0; row < table.rowCount(); ++row) {
        rows.emplace_back(table.item(row, 0)->text(), table.item(row, 1)->text());
    }
    return rows;
}

// Builds four reports by hand, without running a check, and compares the dialog's rows, summary
// and repair button with what each report should give.
TEST(CheckDialogText, EachReportShowsItsRowsSummaryAndRepairOnlyWhenRepairable) {
    test_application();
    using Ending = SetReport::Ending;
    SetReport repairable;
    repairable.ending = Ending::repairable;
    repairable.has_check_data = true;
    repairable.has_recovery = true;
    repairable.pieces = {{"/d/a_1.bin", PieceState::intact, true, ""},
                         {"/d/a_2.bin", PieceState::missing, true, ""}};
    // The recovery files are listed in the rows after the data pieces, in the order given here.
    repairable.recovery = {{"/d/a_r1.qrec", PieceState::intact, true},
                           {"/d/a_r2.qrec", PieceState::damaged, true}};
    repairable.bad_pieces = 1;
    repairable.bad_recovery = 1;

    SetReport foreign;
    foreign.ending = Ending::broken;
    foreign.has_check_data = true;
    foreign.pieces = {{"/d/a_1.bin", PieceState::intact, true, ""},
                      {"/etc/passwd", PieceState::intact, false, ""}};
    // The piece whose third field is false is the one counted as foreign. With whole_intact and a
    // target, the dialog adds a row for the target after the pieces.
    foreign.foreign = 1;
    foreign.whole_intact = true;
    foreign.target = "/d/a.bin";

    SetReport locked;
    locked.ending = Ending::intact;
    locked.has_check_data = true;
    locked.pieces = {{"/d/a_1.bin", PieceState::intact, true, ""}};
    // whole_needs_password adds a second summary line, while the rows still list only the piece.
    locked.whole_needs_password = true;

    SetReport unreadable;
    unreadable.ending = Ending::broken;
    unreadable.has_check_data = true;
    // The fourth field holds the system's message, which the dialog shows in parentheses after the
    // state.
    unreadable.pieces = {{"/d/a_1.bin", PieceState::unreadable, true, "Permission denied"}};
    unreadable.bad_pieces = 1;

    struct Case {
        const char* name;
        const SetReport& report;
        std::vector<std::pair<QString, QString>> rows;
        const char* summary;
        bool repair;
    };
    const Case cases[] = {
        {"repairable",
         repairable,
         {{"/d/a_1.bin", "完好"},
          {"/d/a_2.bin", "丢失"},
          {"/d/a_r1.qrec", "完好"},
          {"/d/a_r2.qrec", "已损坏"}},
         "1 个分割文件和 1 个恢复文件丢失或损坏，可以修复。",
         true},
        {"a file not of this set",
         foreign,
         {{"/d/a_1.bin", "完好"}, {"/etc/passwd", "不属于本组"}, {"/d/a.bin", "完整文件一致"}},
         "1 个文件不属于本组。",
         false},
        {"a password set checked without its password",
         locked,
         {{"/d/a_1.bin", "完好"}},
         "全部 1 个分割文件完好。\n没有密码，未检查完整文件。",
         false},
        {"a piece that could not be read, with the system's reason",
         unreadable,
         {{"/d/a_1.bin", "无法读取 (Permission denied)"}},
         "1 个分割文件丢失或损坏。",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckDialog dialog(c.report, nullptr);
        EXPECT_EQ(rows_of(*dialog.table()), c.rows);
        EXPECT_EQ(dialog.summary()->text(), QString::fromUtf8(c.summary));
        EXPECT_EQ(dialog.repair_button() != nullptr, c.repair);
        // The button is looked up both through the accessor and by its object name, so both must
        // agree with whether the report is repairable.
        EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("按钮_修复")) != nullptr, c.repair);
    }
}

class WindowCheckTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        load_settings(window());
    }

    // `path` typed into the window and 检查 pressed: the dialog shown once the check ended.
    CheckDialog* checked(const std::string& path) {
        window().set_file_path_text(path);
        // input_check enables or disables the check button and the menu action from the typed
        // path, and both must be enabled before the click.
        input_check(window());
        EXPECT_TRUE(controls().check_button->isEnabled()) << window().status_text();
        EXPECT_TRUE(controls().check->isEnabled());
        QTest::mouseClick(controls().check_button, Qt::LeftButton);
        EXPECT_TRUE(command_ended());
        // Null when no dialog was left showing, as after a cancel, and also when the object isn't
        // a CheckDialog.
        return qobject_cast<CheckDialog*>(window().check_dialog().data());
    }

    // Splits a file of `size` bytes into three pieces with two recovery pieces, through
    // the engine.
    std::string split_set(std::size_t size = 200000) {
        const std::string source = temp.file("movie.bin");
        write_file(source, random_bytes(size, 11));
        AppOptions options;
        options.write_piece_paths = true;
        options.delete_after_split = false;
        options.backup_before_split = false;
        options.encrypt_pieces = false;
        options.recovery_pieces = 2;
        FixedOptions fixed(options);
        ScriptedPrompter answers;
        // Every question the split asks is answered no.
        answers.answer_always(false);
        SourceBackup unused(files, answers);
        SplitRequest request;
        request.source_path = source;
        request.save_directory = temp.path();
        request.mode = SplitMode::by_count;
        request.count_text = "3";
        request.unit_factor = 1024;
        EXPECT_EQ(split_file(request, {answers, files, desktop, fixed, unused}),
                  CommandOutcome::completed);
        // No whole file stays beside the set, so only the pieces and recovery files are there to
        // check.
        fs::remove(source);
        return manifest_path_of(source);
    }

    std::string piece(int n) { return piece_path_of(temp.path(), temp.file("movie.bin"), n); }
};

TEST_F(WindowCheckTest, CheckShowsTheSetAndRepairRebuildsIt) {
    const std::string manifest = split_set();
    // The second piece's bytes are kept so the rebuilt piece can be compared with them byte for
    // byte.
    const std::string second = read_file(piece(2));
    fs::remove(piece(2));

    // Nothing to check without a manifest.
    window().set_file_path_text(piece(1));
    input_check(window());
    EXPECT_FALSE(controls().check_button->isEnabled());
    EXPECT_FALSE(controls().check->isEnabled());

    auto* dialog = checked(manifest);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    const auto rows = rows_of(*dialog->table());
    // Three pieces and two recovery files give five rows, and the missing second piece is the
    // second row.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[1], std::make_pair(QString::fromStdString(piece(2)), QStringLiteral("丢失")));
    EXPECT_EQ(dialog->summary()->text(),
              QString::fromUtf8("1 个分割文件和 0 个恢复文件丢失或损坏，可以修复。"));
    ASSERT_NE(dialog->repair_button(), nullptr);
    // The check itself raises no message box.
    EXPECT_TRUE(prompter.boxes().empty());

    QTest::mouseClick(dialog->repair_button(), Qt::LeftButton);
    ASSERT_TRUE(command_ended());
    // Repair must rebuild exactly the removed bytes.
    EXPECT_EQ(read_file(piece(2)), second);
    EXPECT_EQ(prompter.last_text(), "修复完成：重写了 1 个文件。");
    // Once the repair has ended, the check button shows its usual label again.
    EXPECT_EQ(controls().check_button->text(), QStringLiteral("检查"));

    // The menu item checks the same set, now whole: no 修复.
    input_check(window());
    controls().check->trigger();
    ASSERT_TRUE(command_ended());
    dialog = qobject_cast<CheckDialog*>(window().check_dialog().data());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->repair_button(), nullptr);
    EXPECT_EQ(dialog->summary()->text(),
              QString::fromUtf8("全部 3 个分割文件和 2 个恢复文件完好。"));
    dialog->close();
}

// A set without a manifest, chosen by any of its pieces, is checked against the check
// files beside it; its report shows as a manifest's does, without 修复.
TEST_F(WindowCheckTest, ASetWithoutAManifestIsCheckedFromAnyPiece) {
    // A folder of its own: the window's settings stay where they are.
    const std::string folder = temp.file("set/");
    // The number is written as "00" plus n, which matches three-digit numbering only while n stays
    // below 10.
    const auto volume = [&](int n) { return folder + "movie.avi.00" + std::to_string(n); };
    const auto write_set = [&](bool sfv) {
        fs::remove_all(folder);
        fs::create_directory(folder);
        std::string lines;
        for (int n = 1; n <= 3; ++n) {
            // Each volume gets 40000 different bytes, one seed per volume number.
            const std::string bytes = random_bytes(40000, static_cast<std::uint32_t>(n));
            write_file(volume(n), bytes);
            auto crc = make_digest(DigestKind::crc32);
            crc->update(bytes_of(bytes));
            // Each line is the volume's name, a space and its CRC-32 in hex, which is the form of
            // an .sfv line.
            lines += "movie.avi.00" + std::to_string(n) + " " + crc->finish_hex() + "\n";
        }
        if (sfv) {
            write_file(folder + "movie.sfv", lines);
        }
    };
    const auto row = [](const std::string& path, const char* state) {
        return std::make_pair(QString::fromStdString(path), QString::fromUtf8(state));
    };
    struct Case {
        const char* name;
        bool sfv;
        std::function<void()> change;
        int chosen;  // the piece put in the box
        std::vector<std::pair<QString, QString>> rows;
        const char* summary;
    };
    const Case cases[] = {
        {"intact against an .sfv",
         true,
         [] {},
         2,
         {row(folder + "movie.sfv", "校验数据"), row(volume(1), "完好"), row(volume(2), "完好"),
          row(volume(3), "完好")},
         "全部 3 个分割文件完好。"},
        {"a damaged piece",
         true,
         [&] { write_file(volume(3), std::string(40000, 'x')); },
         1,
         {row(folder + "movie.sfv", "校验数据"), row(volume(1), "完好"), row(volume(2), "完好"),
          row(volume(3), "已损坏")},
         "1 个分割文件丢失或损坏。"},
        {"no check data, a hole in the numbering",
         false,
         [&] { fs::remove(volume(2)); },
         3,
         {row(volume(1), "存在（无校验数据）"), row(volume(2), "丢失")},
         "1 个分割文件丢失或损坏。\n没有校验数据提到这些分割文件：只检查了它们是否存在。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_set(c.sfv);
        c.change();
        // A check must write nothing, so the folder is compared with this snapshot after the
        // dialog appears.
        const FolderState before = folder_state(folder);
        auto* dialog = checked(volume(c.chosen));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(rows_of(*dialog->table()), c.rows);
        EXPECT_EQ(dialog->summary()->text(), QString::fromUtf8(c.summary));
        EXPECT_EQ(dialog->repair_button(), nullptr);
        EXPECT_TRUE(prompter.boxes().empty());
        EXPECT_EQ(folder_state(folder), before);
        dialog->close();
        // Pending events are run so the closed dialog is gone before the next case checks again.
        run_pending_events();
    }

    // A file of no set is nothing to check.
    write_file(folder + "movie.avi", "joined");
    window().set_file_path_text(folder + "movie.avi");
    input_check(window());
    EXPECT_FALSE(controls().check_button->isEnabled());
    EXPECT_FALSE(controls().check->isEnabled());
}

// The window's cancel stops a check and a repair as it stops a merge: no dialog, and
// the folder as it was.
TEST_F(WindowCheckTest, CancelStopsCheckAndRepairLeavingTheFolderAsItWas) {
    // 60 << 20 is 62914560 bytes, split into three pieces with two recovery files.
    const std::string manifest = split_set(std::size_t{60} << 20);
    // With piece 1 gone, the check that runs to the end finds the set repairable.
    fs::remove(piece(1));
    window().set_file_path_text(manifest);
    input_check(window());
    // The snapshot is taken before either command, so the cancelled repair must leave the folder
    // exactly as the cancelled check found it.
    const FolderState before = folder_state(temp.path());

    // Cancelled at its second piece, the check shows nothing.
    auto stop = QObject::connect(
        &window().runner(), &CommandRunner::progressed, [this](const ProgressReport& progress) {
            // Cancels as soon as the check reports its second piece or any later one.
            if (progress.step == ProgressStep::checking && progress.piece >= 2) {
                window().cancel_command();
            }
        });
    QTest::mouseClick(controls().check_button, Qt::LeftButton);
    ASSERT_TRUE(command_ended());
    // Disconnecting keeps this handler from cancelling the check that follows.
    QObject::disconnect(stop);
    // A cancelled check leaves no dialog.
    EXPECT_TRUE(window().check_dialog().isNull());
    EXPECT_EQ(window().status_text(), messages::cancelled);

    // Checked to the end, then 修复 cancelled while it rebuilds.
    input_check(window());
    controls().check->trigger();
    ASSERT_TRUE(command_ended());
    auto* dialog = qobject_cast<CheckDialog*>(window().check_dialog().data());
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->repair_button(), nullptr);
    stop = QObject::connect(&window().runner(), &CommandRunner::progressed,
                            [this](const ProgressReport& progress) {
                                // Cancels at the first progress report of the rebuild.
                                if (progress.step == ProgressStep::recovering) {
                                    window().cancel_command();
                                }
                            });
    QTest::mouseClick(dialog->repair_button(), Qt::LeftButton);
    ASSERT_TRUE(command_ended());
    QObject::disconnect(stop);
    EXPECT_EQ(window().status_text(), messages::cancelled);
    // Piece 1 is still absent and no partly rebuilt file is left behind.
    EXPECT_EQ(folder_state(temp.path()), before);
    EXPECT_TRUE(prompter.boxes().empty());
}

}  // namespace
}  // namespace sundrel::testing
