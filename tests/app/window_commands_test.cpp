// Splits and merges pressed in the window, the guard against a second command, and
// the exit question, also in the middle of a command.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include <unistd.h>

#include "app/info_panel.h"
#include "app/input_check.h"
#include "app/window_settings.h"
#include "engine/base/messages.h"
#include "tests/app/held_command.h"
#include "tests/app/window_fixture.h"

namespace sundrel::testing {
namespace {

class CommandTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        load_settings(window());
        source = temp.file("report.doc");
        content = random_bytes(7000, 7);
        write_file(source, content);
        std::filesystem::create_directory(temp.file("out"));
    }

    // Fills the window for a split by count and presses Split once the check allows it.
    void press_split(const char* count) {
        window().set_file_path_text(source);
        controls().save_path->setText(QString::fromStdString(temp.file("out/")));
        controls().split_count->setText(QString::fromUtf8(count));
        input_check(window());
        ASSERT_TRUE(controls().split_button->isEnabled()) << window().status_text();
        QTest::mouseClick(controls().split_button, Qt::LeftButton);
        ASSERT_TRUE(command_ended());
    }

    void press_merge(const std::string& manifest) {
        window().set_file_path_text(manifest);
        input_check(window());
        ASSERT_TRUE(controls().merge_button->isEnabled());
        QTest::mouseClick(controls().merge_button, Qt::LeftButton);
        ASSERT_TRUE(command_ended());
    }

    std::string source;
    std::string content;
};

TEST_F(CommandTest, SplitPressedInTheWindowWritesPiecesManifestAndBackup) {
    prompter.answer({false});  // don't open the folder
    press_split("-3");
    EXPECT_EQ(prompter.texts(), std::vector<std::string>{messages::split_done});
    EXPECT_EQ(controls().split_count->text(), QStringLiteral("3"));
    // The size box, unused, stays empty rather than showing 0.
    EXPECT_EQ(controls().split_size->text(), QString());
    std::string joined;
    for (int n = 1; n <= 3; ++n) {
        joined += read_file(temp.file("out/report_" + std::to_string(n) + ".doc"));
    }
    EXPECT_TRUE(joined == content);
    EXPECT_TRUE(std::filesystem::exists(temp.file("report.qorvani")));
    EXPECT_TRUE(read_file(temp.file("report.bak")) == content);
    EXPECT_TRUE(controls().restore_backup->isEnabled());
    EXPECT_EQ(desktop.trashed, std::vector<std::string>{source});
    EXPECT_FALSE(window().busy());
}

TEST_F(CommandTest, SplitFollowsTheMenuOptions) {
    window().toggle_option(OptionItem::backup_before_split);
    window().toggle_option(OptionItem::delete_after_split);
    window().select_after_task(AfterTaskAction::close_program);
    prompter.answer({true});  // open the folder
    press_split("2");
    EXPECT_FALSE(std::filesystem::exists(temp.file("report.bak")));
    EXPECT_FALSE(controls().restore_backup->isEnabled());
    EXPECT_TRUE(desktop.trashed.empty());
    EXPECT_EQ(desktop.explored, std::vector<std::string>{temp.path()});
    // The program ends without the exit question.
    EXPECT_EQ(desktop.program_ends, 1);
    EXPECT_EQ(prompter.boxes().size(), 1U);
}

// 设置 › 分割文件格式 chosen in the menu: numbered pieces, the sha256sum file and the join
// scripts beside them; with 分割文件加密 on, the scripts are refused before anything is
// written.
TEST_F(CommandTest, SplitFollowsThePieceFormatMenu) {
    window().toggle_option(OptionItem::delete_after_split);
    controls().piece_format.numbered->trigger();
    controls().piece_format.sums->trigger();
    controls().piece_format.join_scripts->trigger();
    prompter.answer({false});
    press_split("3");
    EXPECT_EQ(prompter.last_text(), messages::split_done);
    std::string joined;
    for (const char* n : {"001", "002", "003"}) {
        joined += read_file(temp.file(std::string("out/report.doc.") + n));
    }
    EXPECT_TRUE(joined == content);
    for (const char* name :
         {"out/report.doc.sha256", "out/report.join.sh", "out/report.join.cmd"}) {
        EXPECT_TRUE(std::filesystem::exists(temp.file(name))) << name;
    }

    window().toggle_option(OptionItem::encrypt_pieces);
    std::filesystem::remove_all(temp.file("out"));
    std::filesystem::create_directory(temp.file("out"));
    std::filesystem::remove(temp.file("report.qorvani"));
    press_split("3");
    EXPECT_EQ(prompter.last_text(), messages::join_script_enciphered);
    EXPECT_TRUE(std::filesystem::is_empty(temp.file("out")));
    EXPECT_FALSE(std::filesystem::exists(temp.file("report.qorvani")));
}

// Typed without its closing "/", an existing folder still takes the pieces, and the
// box shows the folder as the split used it.
TEST_F(CommandTest, ATypedSaveFolderWithoutItsSlashTakesThePieces) {
    prompter.answer({false});
    window().set_file_path_text(source);
    controls().save_path->setText(QString::fromStdString(temp.file("out")));
    controls().split_count->setText(QStringLiteral("2"));
    input_check(window());
    ASSERT_TRUE(controls().split_button->isEnabled()) << window().status_text();
    QTest::mouseClick(controls().split_button, Qt::LeftButton);
    ASSERT_TRUE(command_ended());
    EXPECT_TRUE(read_file(temp.file("out/report_1.doc")) +
                    read_file(temp.file("out/report_2.doc")) ==
                content);
    EXPECT_FALSE(std::filesystem::exists(temp.file("outreport_1.doc")));
    EXPECT_EQ(window().save_path_text(), temp.file("out/"));
    EXPECT_EQ(prompter.texts(), std::vector<std::string>{messages::split_done});
}

// A split that can't write a piece tells why beside the message: a full disk, a
// folder without write permission.
TEST_F(CommandTest, AFailedWriteInTheWindowGivesTheSystemsReason) {
    struct Case {
        const char* name;
        bool needs_permissions;
        std::string piece;
        std::string reason;
    };
    const Case cases[] = {
        {"disk full", false, temp.file("out/report_2.doc"), "No space left on device"},
        {"read-only folder", true, temp.file("out/report_1.doc"), "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_permissions && ::geteuid() == 0) {
            continue;  // root writes into any folder
        }
        std::filesystem::remove_all(temp.file("out"));
        std::filesystem::create_directory(temp.file("out"));
        if (c.needs_permissions) {
            std::filesystem::permissions(temp.file("out"), std::filesystem::perms(0555));
        } else {
            // Writes into /dev/full fail as on a full disk.
            std::filesystem::create_symlink("/dev/full", temp.file("out/report_2.doc"));
        }
        prompter.reasons.clear();
        press_split("3");
        std::filesystem::permissions(temp.file("out"), std::filesystem::perms(0755));
        EXPECT_EQ(prompter.last_text(),
                  messages::piece_write_head + c.piece + messages::piece_write_tail);
        ASSERT_EQ(prompter.reasons.size(), 1u);
        EXPECT_EQ(prompter.reasons.back(), c.reason);
        EXPECT_TRUE(read_file(source) == content);
    }
}

// After a split the trash, the file manager and the power-off may each fail; every
// failure is told in a box that names it, and the split's work stands.
TEST_F(CommandTest, FailuresOfTheDesktopAfterASplitAreTold) {
    desktop.trash_succeeds = false;
    desktop.explore_succeeds = false;
    desktop.power_off_succeeds = false;
    window().select_after_task(AfterTaskAction::power_off);
    prompter.answer({true, true});  // open the folder; the exit question
    press_split("2");
    const std::string trash_failed =
        std::string(messages::trash_failed_head) + source + messages::trash_failed_tail;
    const std::string folder_failed = std::string(messages::folder_open_failed_head) + temp.path() +
                                      messages::folder_open_failed_tail;
    EXPECT_EQ(prompter.texts(),
              (std::vector<std::string>{trash_failed, messages::split_done, folder_failed,
                                        "是否退出程序？", messages::power_off_failed}));
    for (const auto& box : prompter.boxes()) {
        if (!box.question && box.text != messages::split_done) {
            EXPECT_EQ(box.caption, "提示：");
            EXPECT_EQ(box.icon, MessageIcon::warning);
        }
    }
    EXPECT_TRUE(read_file(source) == content);
    EXPECT_TRUE(std::filesystem::exists(temp.file("out/report_2.doc")));
    // Yes to the exit question ended the program, also without the power-off.
    EXPECT_EQ(desktop.program_ends, 1);
}

TEST_F(CommandTest, MergePressedInTheWindowRebuildsTheFile) {
    window().toggle_option(OptionItem::delete_after_split);
    prompter.answer({false});
    press_split("3");
    std::filesystem::remove(source);
    press_merge(temp.file("report.qorvani"));
    EXPECT_EQ(prompter.last_text(), messages::merge_done);
    EXPECT_TRUE(read_file(source) == content);
    EXPECT_FALSE(std::filesystem::exists(temp.file("report.qorvani")));
    EXPECT_FALSE(std::filesystem::exists(temp.file("out/report_1.doc")));
}

// While the closing question is open the window already shows the end: no percentage,
// no bar, no 取消; the manifest waits in the path box (the source is in the trash), and
// the status says what was made. A merge then leaves its file there.
TEST_F(CommandTest, TheEndOfASplitAndAMergeIsShownWhileTheirLastBoxIsOpen) {
    const QString title = window().windowTitle();
    struct Seen {
        QString title;
        bool bar_shown = true;
        QString button;
        std::string path;
        std::string status;
    } seen;
    auto* bar = window().findChild<QWidget*>(QStringLiteral("进度条"));
    ASSERT_NE(bar, nullptr);
    prompter.on_ask = [&](const std::string&) {
        seen = {window().windowTitle(), bar->isVisible(), controls().split_button->text(),
                window().file_path_text(), window().status_text()};
    };
    prompter.answer({false});
    press_split("3");
    EXPECT_EQ(seen.title, title);
    EXPECT_FALSE(seen.bar_shown);
    EXPECT_EQ(seen.button, QStringLiteral("分割"));
    EXPECT_EQ(seen.path, temp.file("report.qorvani"));
    EXPECT_EQ(seen.status, "分割完成：3 个文件");
    // After the box, and after the input check, the end stays told: ready to merge.
    input_check(window());
    EXPECT_EQ(window().status_text(), "分割完成：3 个文件");
    EXPECT_EQ(controls().file_info->text(), "\r\n  配置文件  \r\n");
    EXPECT_TRUE(controls().merge_button->isEnabled());
    EXPECT_EQ(window().save_path_text(), temp.file("out/"));

    prompter.on_ask = nullptr;
    press_merge(temp.file("report.qorvani"));
    EXPECT_TRUE(read_file(source) == content);
    EXPECT_EQ(window().file_path_text(), source);
    input_check(window());
    EXPECT_EQ(window().status_text(), "合并完成");
    EXPECT_EQ(window().windowTitle(), title);
    // A new file in the box is the user's next step: the input check speaks again.
    window().set_file_path_text(temp.file("nothing.bin"));
    input_check(window());
    EXPECT_EQ(window().status_text(), "文件不存在，请重新选择！");
}

// After a command, and after a cancel, the focus is where it was: not in the path box
// with its text selected.
TEST_F(CommandTest, TheFocusStaysOnTheButtonThroughACommand) {
    show_active();
    window().set_file_path_text(source);
    controls().save_path->setText(QString::fromStdString(temp.file("out/")));
    controls().split_count->setText(QStringLiteral("3"));
    input_check(window());
    controls().split_button->setFocus();
    ASSERT_TRUE(controls().split_button->hasFocus());
    prompter.answer({false});
    QTest::keyClick(controls().split_button, Qt::Key_Space);
    ASSERT_TRUE(command_ended());
    input_check(window());
    EXPECT_TRUE(controls().split_button->hasFocus());
    EXPECT_FALSE(controls().file_path->hasSelectedText());

    HeldCommand held;
    ASSERT_TRUE(window().start_command(CommandKind::split, held.job()));
    ASSERT_TRUE(wait_until([&] { return held.started(); }));
    controls().split_button->setFocus();
    QTest::keyClick(controls().split_button, Qt::Key_Space);  // 取消
    ASSERT_TRUE(command_ended());
    EXPECT_FALSE(controls().file_path->hasFocus());
    EXPECT_FALSE(controls().file_path->hasSelectedText());
}

// A medium puts its exact size in bytes into the boxes, and the split keeps every piece
// within it; typing a size of one's own clears the medium.
TEST_F(CommandTest, AMediumsSizeGivesPiecesThatFitIt) {
    controls().split_mode->setCurrentIndex(1);
    window().apply_split_mode();
    ASSERT_TRUE(controls().size_preset->isEnabled());
    const int mail = controls().size_preset->findText(QString::fromUtf8("邮件附件"));
    ASSERT_GE(mail, 0);
    controls().size_preset->setCurrentIndex(mail);
    window().apply_size_preset();
    EXPECT_EQ(controls().split_size->text(), QStringLiteral("25000000"));
    EXPECT_EQ(controls().size_unit->currentText(), QStringLiteral("B"));
    QTest::keyClick(controls().split_size, Qt::Key_Backspace);
    EXPECT_EQ(controls().size_preset->currentIndex(), -1);

    // 3000 bytes in pieces of at most 1024: the remainder is a third, smaller piece.
    controls().split_size->setText(QStringLiteral("1024"));
    window().set_file_path_text(source);
    controls().save_path->setText(QString::fromStdString(temp.file("out/")));
    write_file(source, content.substr(0, 3000));
    input_check(window());
    ASSERT_TRUE(controls().split_button->isEnabled()) << window().status_text();
    prompter.answer({false});
    QTest::mouseClick(controls().split_button, Qt::LeftButton);
    ASSERT_TRUE(command_ended());
    EXPECT_EQ(std::filesystem::file_size(temp.file("out/report_1.doc")), 1024U);
    EXPECT_EQ(std::filesystem::file_size(temp.file("out/report_2.doc")), 1024U);
    EXPECT_EQ(std::filesystem::file_size(temp.file("out/report_3.doc")), 952U);
    EXPECT_FALSE(std::filesystem::exists(temp.file("out/report_4.doc")));
}

TEST_F(CommandTest, WhileACommandRunsOnlyItsOwnButtonWorksAsItsCancel) {
    struct Case {
        CommandKind kind;
        QPushButton* own;
        QPushButton* other;
        const char* caption;
    };
    const Case cases[] = {
        {CommandKind::split, controls().split_button, controls().merge_button, "分割"},
        {CommandKind::merge, controls().merge_button, controls().split_button, "合并"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        // Inputs complete for a split, so the input check would enable Split.
        window().set_file_path_text(source);
        controls().save_path->setText(QString::fromStdString(temp.file("out/")));
        controls().split_count->setText(QStringLiteral("3"));
        HeldCommand held;
        int started = 0;
        CommandJob counted = [&started, job = held.job()](const EngineContext& context) {
            ++started;
            return job(context);
        };
        ASSERT_TRUE(window().start_command(c.kind, counted));
        ASSERT_TRUE(wait_until([&] { return held.started(); }));
        input_check(window());
        EXPECT_EQ(c.own->text(), QStringLiteral("取消"));
        EXPECT_TRUE(c.own->isEnabled());
        EXPECT_FALSE(c.other->isEnabled());
        EXPECT_EQ(c.other->text(),
                  QString::fromUtf8(c.kind == CommandKind::split ? "合并" : "分割"));
        // Neither a second command nor the other button starts anything meanwhile.
        EXPECT_FALSE(window().start_command(CommandKind::split, counted));
        window().run_split();
        window().run_merge();
        QTest::mouseClick(c.other, Qt::LeftButton);
        EXPECT_FALSE(held.saw_cancel());

        held.release();
        ASSERT_TRUE(command_ended());
        EXPECT_EQ(started, 1);
        EXPECT_FALSE(held.saw_cancel());
        EXPECT_FALSE(window().busy());
        EXPECT_EQ(c.own->text(), QString::fromUtf8(c.caption));
        // The input check's text is back, and so are the buttons it enables.
        EXPECT_EQ(window().status_text(), "文件正确，路径正确，输入信息正确。");
        EXPECT_TRUE(controls().split_button->isEnabled());
    }
}

TEST_F(CommandTest, TheCommandsButtonAndEscCancelIt) {
    struct Case {
        const char* name;
        std::function<void(MainWindow&)> cancel;
    };
    const Case cases[] = {
        {"button",
         [](MainWindow& w) { QTest::mouseClick(w.controls().split_button, Qt::LeftButton); }},
        {"Esc", [](MainWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
    };
    show_active();  // keys reach the active window only
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window().set_file_path_text(source);
        controls().save_path->setText(QString::fromStdString(temp.file("out/")));
        controls().split_count->setText(QStringLiteral("3"));
        HeldCommand held;
        ASSERT_TRUE(window().start_command(CommandKind::split, held.job()));
        ASSERT_TRUE(wait_until([&] { return held.started(); }));
        c.cancel(window());
        ASSERT_TRUE(command_ended());
        EXPECT_TRUE(held.saw_cancel());
        EXPECT_EQ(window().status_text(), "操作已取消");
        // The input check leaves that text for a moment, and enables the buttons again.
        input_check(window());
        EXPECT_EQ(window().status_text(), "操作已取消");
        EXPECT_TRUE(controls().split_button->isEnabled());
        EXPECT_EQ(controls().split_button->text(), QStringLiteral("分割"));
    }
    // Esc without a command cancels nothing, and changes nothing.
    QTest::keyClick(&window(), Qt::Key_Escape);
    EXPECT_FALSE(window().busy());
}

TEST_F(CommandTest, ClosingDuringACommandAsksToCancelItFirst) {
    struct Case {
        const char* name;
        std::initializer_list<bool> answers;  // cancel?, then exit?
        bool cancelled;
        bool exit_asked;
        int program_ends;
    };
    const Case cases[] = {
        {"No: the command goes on", {false}, false, false, 0},
        {"Yes, then No to the exit", {true, false}, true, true, 0},
        {"Yes, then Yes to the exit", {true, true}, true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPrompter boxes;
        prompter = boxes;
        desktop.program_ends = 0;
        prompter.answer(c.answers);
        HeldCommand held;
        ASSERT_TRUE(window().start_command(CommandKind::merge, held.job()));
        ASSERT_TRUE(wait_until([&] { return held.started(); }));
        window().close();
        ASSERT_GE(prompter.boxes().size(), 1U);
        const auto& question = prompter.boxes()[0];
        EXPECT_EQ(question.text, "操作尚未完成，是否取消操作？");
        EXPECT_EQ(question.caption, "询问：");
        EXPECT_TRUE(question.question);
        EXPECT_EQ(held.saw_cancel(), c.cancelled);
        // The exit question comes once the command has ended.
        EXPECT_EQ(window().busy(), !c.cancelled);
        EXPECT_EQ(prompter.boxes().size(), c.exit_asked ? 2U : 1U);
        if (c.exit_asked) {
            EXPECT_EQ(prompter.last_text(), "是否退出程序？");
        }
        EXPECT_EQ(desktop.program_ends, c.program_ends);
        held.release();
        ASSERT_TRUE(command_ended());
    }
}

TEST_F(CommandTest, ExitQuestionAnsweredNoKeepsEverything) {
    prompter.answer({false, false});
    press_split("3");
    bool released = false;
    window().on_exit_confirmed = [&] { released = true; };
    window().close();
    EXPECT_EQ(prompter.last_text(), "是否退出程序？");
    EXPECT_EQ(desktop.program_ends, 0);
    EXPECT_FALSE(released);
    EXPECT_TRUE(std::filesystem::exists(temp.file("report.bak")));
}

// The menu's 退出 and Ctrl+Q go through the exit question, like the close button.
TEST_F(CommandTest, QuitFromTheMenuOrCtrlQAsksTheExitQuestion) {
    show_active();
    prompter.answer({false});
    QTest::keyClick(&window(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(prompter.texts(), std::vector<std::string>{"是否退出程序？"});
    EXPECT_EQ(desktop.program_ends, 0);
    EXPECT_EQ(controls().quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    prompter.answer({true});
    controls().quit->trigger();
    EXPECT_EQ(prompter.texts().size(), 2U);
    EXPECT_EQ(desktop.program_ends, 1);
}

TEST_F(CommandTest, ExitQuestionAnsweredYesDeletesTheBackupAndEnds) {
    prompter.answer({false, true});
    press_split("3");
    bool released = false;
    window().on_exit_confirmed = [&] {
        released = true;
        EXPECT_TRUE(std::filesystem::exists(temp.file("report.bak")));
    };
    EXPECT_TRUE(window().confirm_exit());
    EXPECT_TRUE(released);
    EXPECT_FALSE(std::filesystem::exists(temp.file("report.bak")));
    EXPECT_EQ(desktop.program_ends, 1);
}

// The power-off after a split asks the exit question first, as the system asks every
// program before it shuts down: No refuses it, Yes deletes the backup and ends.
TEST_F(CommandTest, PowerOffAfterASplitAsksTheExitQuestion) {
    struct Case {
        bool yes;
        int power_offs;
        bool backup_left;
    };
    for (const Case c : {Case{false, 0, true}, Case{true, 1, false}}) {
        SCOPED_TRACE(c.yes ? "Yes" : "No");
        RecordingDesktop fresh;
        desktop = fresh;
        ScriptedPrompter boxes;
        prompter = boxes;
        prompter.answer({false, c.yes});  // don't open the folder; the exit question
        window().select_after_task(AfterTaskAction::power_off);
        press_split("3");
        EXPECT_EQ(prompter.last_text(), "是否退出程序？");
        EXPECT_EQ(desktop.power_offs, c.power_offs);
        EXPECT_EQ(desktop.program_ends, c.power_offs);
        EXPECT_EQ(std::filesystem::exists(temp.file("report.bak")), c.backup_left);
        write_file(source, content);  // the split moved it to the (recorded) trash
    }
}

TEST_F(CommandTest, WithoutABackupInThisRunTheExitDeletesNothing) {
    write_file(temp.file("report.bak"), "an older copy");
    prompter.answer({true});
    window().confirm_exit();
    EXPECT_TRUE(std::filesystem::exists(temp.file("report.bak")));
    EXPECT_EQ(desktop.program_ends, 1);
}

TEST_F(CommandTest, RestoreBackupFromTheMenuBringsTheSourceBack) {
    prompter.answer({false});
    press_split("3");
    std::filesystem::remove(source);  // where the recycle bin would have taken it
    controls().restore_backup->trigger();
    EXPECT_TRUE(read_file(source) == content);
    EXPECT_FALSE(controls().restore_backup->isEnabled());
}

}  // namespace
}  // namespace sundrel::testing
