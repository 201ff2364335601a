// Splits and merges pressed in the window, the guard against a second command, and
// the exit question, also in the middle of a command.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "app/input_check.h"
#include "app/window_settings.h"
#include "engine/messages.h"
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
    }

    void press_merge(const std::string& manifest) {
        window().set_file_path_text(manifest);
        input_check(window());
        ASSERT_TRUE(controls().merge_button->isEnabled());
        QTest::mouseClick(controls().merge_button, Qt::LeftButton);
    }

    std::string source;
    std::string content;
};

TEST_F(CommandTest, SplitPressedInTheWindowWritesPiecesManifestAndBackup) {
    prompter.answer({false});  // don't open the folder
    press_split("-3");
    EXPECT_EQ(prompter.texts(), std::vector<std::string>{messages::split_done});
    EXPECT_EQ(controls().split_count->text(), QStringLiteral("3"));
    EXPECT_EQ(controls().split_size->text(), QStringLiteral("0"));
    std::string joined;
    for (int n = 1; n <= 3; ++n) {
        joined += read_file(temp.file("out/report_" + std::to_string(n) + ".doc"));
    }
    EXPECT_TRUE(joined == content);
    EXPECT_TRUE(std::filesystem::exists(temp.file("report.qorvani")));
    EXPECT_TRUE(read_file(temp.file("report.bak")) == content);
    EXPECT_TRUE(controls().restore_backup->isEnabled());
    EXPECT_EQ(desktop.trashed, std::vector<std::string>{source});
    EXPECT_EQ(desktop.pending_event_runs, 3);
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
    EXPECT_TRUE(read_file(temp.file("out/report_1.doc")) +
                    read_file(temp.file("out/report_2.doc")) ==
                content);
    EXPECT_FALSE(std::filesystem::exists(temp.file("outreport_1.doc")));
    EXPECT_EQ(window().save_path_text(), temp.file("out/"));
    EXPECT_EQ(prompter.texts(), std::vector<std::string>{messages::split_done});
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

TEST_F(CommandTest, WhileACommandRunsNeitherButtonWorks) {
    window().toggle_option(OptionItem::delete_after_split);
    struct Seen {
        bool split;
        bool merge;
    };
    std::vector<Seen> seen;
    desktop.on_pending_events = [&] {
        input_check(window());
        seen.push_back(
            {controls().split_button->isEnabled(), controls().merge_button->isEnabled()});
        EXPECT_TRUE(window().busy());
        // Presses meanwhile start nothing.
        window().run_split();
        window().run_merge();
    };
    prompter.answer({false});
    press_split("3");
    ASSERT_EQ(seen.size(), 3U);
    for (const Seen& s : seen) {
        EXPECT_FALSE(s.split);
        EXPECT_FALSE(s.merge);
    }
    // One split ran: one question at its end, three yields.
    EXPECT_EQ(prompter.texts(), std::vector<std::string>{messages::split_done});
    EXPECT_EQ(desktop.pending_event_runs, 3);
    EXPECT_EQ(window().status_text(), "文件正确，路径正确，输入信息正确。");

    input_check(window());
    EXPECT_TRUE(controls().split_button->isEnabled());
}

TEST_F(CommandTest, ACloseRequestDuringACommandStillAsks) {
    struct Case {
        bool yes;
        int program_ends;
    };
    for (const Case& c : {Case{false, 0}, Case{true, 1}}) {
        SCOPED_TRACE(c.yes);
        desktop.program_ends = 0;
        bool asked = false;
        desktop.on_pending_events = [&] {
            if (!asked) {
                asked = true;
                window().close();
            }
        };
        // The exit question in the middle, then the split's own question at its end
        // (the recording desktop doesn't end the program).
        prompter.answer({c.yes, false});
        window().set_file_path_text(source);
        controls().save_path->setText(QString::fromStdString(temp.file("out/")));
        controls().split_count->setText(QStringLiteral("3"));
        window().run_split();
        ASSERT_GE(prompter.boxes().size(), 2U);
        const auto& question = prompter.boxes()[prompter.boxes().size() - 2];
        EXPECT_EQ(question.text, "是否退出程序？");
        EXPECT_EQ(question.caption, "询问：");
        EXPECT_EQ(question.icon, MessageIcon::question);
        EXPECT_TRUE(question.question);
        EXPECT_EQ(desktop.program_ends, c.program_ends);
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
