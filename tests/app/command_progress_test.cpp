// Progress of a command in the window, its worker thread, the boxes it opens and the
// notification of its end, with stand-in commands.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QThread>
#include <filesystem>

#include "app/input_check.h"
#include "app/merge_progress_dialog.h"
#include "app/progress_text.h"
#include "engine/base/progress_meter.h"
#include "tests/app/held_command.h"
#include "tests/app/window_fixture.h"

namespace sundrel::testing {
namespace {

// Each case pairs a ProgressReport with its step text and whole percentage. Going by the expected
// values, the arguments are step, piece, piece count, done and total. A piece of 0 drops the piece
// part even when the count is 8. Worked numbers: 30 of 80 gives 37 (37.5 rounded down), 1 of 3
// gives 33, and 2 of 1 is held at 100. A negative done count gives 0, and a total of 0 gives -1.
// The last case's byte counts lie far beyond int, so the arithmetic must stay 64-bit.
TEST(ProgressText, NamesTheStepAndThePiece) {
    struct Case {
        ProgressReport progress;
        const char* text;
        int percent;
    };
    const Case cases[] = {
        {ProgressReport(ProgressStep::writing_piece, 3, 8, 30, 80), "正在写入第 3/8 个文件…", 37},
        {ProgressReport(ProgressStep::writing_piece, 0, 0, 0, 80), "正在写入…", 0},
        {ProgressReport(ProgressStep::checking, 0, 8, 80, 80), "正在校验…", 100},
        {ProgressReport(ProgressStep::joining, 0, 0, 5, 0), "正在合并…", -1},
        {ProgressReport(ProgressStep::joining, 2, 4, 5, 10), "正在合并第 2/4 个文件…", 50},
        {ProgressReport(ProgressStep::backup, 0, 0, 1, 3), "正在备份…", 33},
        {ProgressReport(ProgressStep::enciphering, 0, 0, 0, 1), "正在加密…", 0},
        {ProgressReport(ProgressStep::deciphering, 0, 0, 2, 1), "正在解密…", 100},  // held at 100
        {ProgressReport(ProgressStep::recovering, 0, 0, -1, 1), "正在恢复…", 0},
        // Files of many GiB: no overflow on the way to the percentage.
        {ProgressReport(ProgressStep::writing_piece, 1, 2, std::int64_t{3} << 40,
                        std::int64_t{4} << 40),
         "正在写入第 1/2 个文件…", 75},
    };
    for (const Case& c : cases) {
        // The cases have no names, so the expected text labels any failure.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(progress_step_text(c.progress), c.text);
        EXPECT_EQ(progress_percent(c.progress), c.percent);
    }
}

// The bar is found by its object name; bar() gives null if the window has no such child, which the
// first test asserts.
class CommandProgressTest : public WindowTest {
  protected:
    QProgressBar* bar() { return window().findChild<QProgressBar*>(QStringLiteral("进度条")); }
};

// The test sends 32 reports, 4 for each of 8 pieces, each 250 further towards 8000. For example,
// piece 3 part 2 gives 2250 of 8000, 28%. The last report is 8000 of 8000, 100%.
TEST_F(CommandProgressTest, ReportsArriveInOrderAndEndAtTheWhole) {
    const QString title = window().windowTitle();
    // This text must come back once the command ends and the input check finds nothing to say.
    window().set_status_text("之前");
    ASSERT_NE(bar(), nullptr);
    EXPECT_TRUE(bar()->isHidden());
    HeldCommand held;
    const std::int64_t total = 8000;
    for (int piece = 1; piece <= 8; ++piece) {
        for (int part = 1; part <= 4; ++part) {
            held.reports.push_back(ProgressReport(ProgressStep::writing_piece, piece, 8,
                                                  (piece - 1) * 1000 + part * 250, total));
        }
    }
    // The worker pauses 2 ms after each report, so the 32 reports reach the window spread over
    // time rather than in one burst.
    held.report_gap = std::chrono::milliseconds(2);
    std::vector<int> values;
    std::vector<std::string> texts;
    // The window is the context object, so the lambda runs on the window's thread. Each value is
    // recorded with the status text standing at that moment, so values[i] and texts[i] belong
    // together.
    QObject::connect(bar(), &QProgressBar::valueChanged, &window(), [&](int value) {
        values.push_back(value);
        texts.push_back(window().status_text());
    });
    ASSERT_TRUE(window().start_command(CommandKind::split, held.job()));
    // The bar shows and the command's general text is set at start, before any report has arrived.
    EXPECT_FALSE(bar()->isHidden());
    EXPECT_EQ(window().status_text(), "正在分割…");
    // started() turns true only after the job has sent all its reports, and the bar must also have
    // reached 100 on the window side.
    ASSERT_TRUE(wait_until([&] { return held.started() && bar()->value() == 100; }));

    ASSERT_FALSE(values.empty());
    // The window applies reports in the order sent, so the bar never steps back.
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_EQ(values.back(), 100);
    EXPECT_EQ(texts.back(), "正在写入第 8/8 个文件…");
    // While a command with a known total runs, the title carries the percentage in front.
    EXPECT_EQ(window().windowTitle(), QStringLiteral("100% - ") + title);
    // The input check leaves the progress alone.
    input_check(window());
    EXPECT_EQ(window().status_text(), "正在写入第 8/8 个文件…");

    held.release();
    ASSERT_TRUE(command_ended());
    // At the end, the bar hides and the title loses its percentage.
    EXPECT_TRUE(bar()->isHidden());
    EXPECT_EQ(window().windowTitle(), title);
    // With no file chosen the input check has nothing to say: the text from before.
    EXPECT_EQ(window().status_text(), "之前");
    // The status label's minimum width is 445 once the command has ended.
    EXPECT_EQ(controls().status_text->minimumWidth(), 445);
}

// A total of 0 makes progress_percent give -1. The bar gets maximum 0, the busy form of
// QProgressBar, and the title gets no percentage.
TEST_F(CommandProgressTest, AnUnknownTotalShowsABusyBarAndNoPercentage) {
    const QString title = window().windowTitle();
    HeldCommand held;
    held.reports = {ProgressReport(ProgressStep::checking, 0, 0, 100, 0)};
    ASSERT_TRUE(window().start_command(CommandKind::merge, held.job()));
    ASSERT_TRUE(wait_until([&] { return window().status_text() == "正在校验…"; }));
    EXPECT_EQ(bar()->maximum(), 0);
    EXPECT_EQ(window().windowTitle(), title);
    held.release();
    ASSERT_TRUE(command_ended());
}

// ask is called on the worker but answered on the window's thread while the worker blocks. The
// window stays busy during the question. inform follows on the same path.
TEST_F(CommandProgressTest, TheCommandRunsOffTheWindowsThreadAndItsBoxesOnIt) {
    HeldCommand held;
    std::thread::id asked_on;
    bool answer = false;
    held.last = [&](const EngineContext& context) {
        answer =
            context.prompter.ask("覆盖？", "提示：", MessageIcon::question, QuestionId::confirm);
        context.prompter.inform("完成", "提示：", MessageIcon::information);
        return CommandOutcome::completed;
    };
    // on_ask records the thread that shows the question.
    prompter.on_ask = [&](const std::string&) {
        asked_on = std::this_thread::get_id();
        EXPECT_TRUE(window().busy());
    };
    // The prompter answers the first question with true.
    prompter.answer({true});
    const std::thread::id window_thread = std::this_thread::get_id();
    ASSERT_TRUE(window().start_command(CommandKind::merge, held.job()));
    held.release();
    ASSERT_TRUE(command_ended());
    // The job stores its own thread id when it starts, so this compares the worker with the
    // window's thread.
    EXPECT_NE(held.worker(), window_thread);
    EXPECT_EQ(asked_on, window_thread);
    EXPECT_TRUE(answer);  // the worker waited for it
    EXPECT_EQ(prompter.texts(), (std::vector<std::string>{"覆盖？", "完成"}));
}

// A notification goes out only when the command ran at least long_command and the window was not
// active at its end. A threshold of 0 makes every command long; one hour makes this one short.
// When sent, it goes once: its summary is the name of the file in the path box, and its body is
// the first box's text with CRLF turned into LF. The second box is not sent.
TEST_F(CommandProgressTest, TheDesktopIsToldOfALongCommandsBoxWhileNoWindowIsActive) {
    struct Case {
        const char* name;
        bool active;
        std::chrono::milliseconds long_command;
        bool told;
    };
    const Case cases[] = {
        {"long, inactive", false, std::chrono::milliseconds(0), true},
        {"long, active", true, std::chrono::milliseconds(0), false},
        {"short, inactive", false, std::chrono::hours(1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh window per case, so neither activity nor the notify hook carries over from the
        // case before.
        make_window();
        if (c.active) {
            show_active();
        }
        std::vector<std::pair<std::string, std::string>> told;
        window().notify = [&](const std::string& summary, const std::string& body) {
            told.emplace_back(summary, body);
        };
        window().long_command = c.long_command;
        // The summary is taken from this path's file name.
        window().set_file_path_text(temp.file("影片.mkv"));
        HeldCommand held;
        held.last = [](const EngineContext& context) {
            context.prompter.inform("分割结束，\r\n第二行", "提示：", MessageIcon::information);
            context.prompter.inform("另一个", "提示：", MessageIcon::information);
            return CommandOutcome::completed;
        };
        ASSERT_TRUE(window().start_command(CommandKind::split, held.job()));
        held.release();
        ASSERT_TRUE(command_ended());
        if (c.told) {
            // Once, with the file's name and the first box's text.
            ASSERT_EQ(told.size(), 1U);
            EXPECT_EQ(told[0].first, "影片.mkv");
            EXPECT_EQ(told[0].second, "分割结束，\n第二行");
        } else {
            EXPECT_TRUE(told.empty());
        }
    }
}

// The closing question of a finished command is for the window: the desktop hears what
// was done, and of which file.
TEST_F(CommandProgressTest, AFinishedCommandTellsTheDesktopWhatItDid) {
    // Both kinds are run, each in a fresh window, because the summary and the named file differ by
    // kind.
    for (const CommandKind kind : {CommandKind::split, CommandKind::merge}) {
        make_window();
        std::vector<std::pair<std::string, std::string>> told;
        window().notify = [&](const std::string& summary, const std::string& body) {
            told.emplace_back(summary, body);
        };
        window().long_command = std::chrono::milliseconds(0);
        window().set_file_path_text(temp.file("影片.mkv"));
        // Every question is declined, including the open-folder question asked below.
        prompter.answer_always(false);
        HeldCommand held;
        held.last = [this](const EngineContext& context) {
            // The file given to finish_command becomes the body for a merge. A split's body names
            // the source file in the path box instead.
            ProgressMeter meter(context.progress, context.cancel);
            meter.finish_command(temp.file("旅行.mkv"), 3);
            context.prompter.ask("分割结束，是否打开文件夹", "提示：", MessageIcon::information,
                                 QuestionId::open_folder);
            return CommandOutcome::completed;
        };
        ASSERT_TRUE(window().start_command(kind, held.job()));
        held.release();
        ASSERT_TRUE(command_ended());
        ASSERT_EQ(told.size(), 1U);
        EXPECT_EQ(told[0].first, kind == CommandKind::split ? "分割完成" : "合并完成");
        // The file split, or the file the merge made.
        EXPECT_EQ(told[0].second, kind == CommandKind::split ? "影片.mkv" : "旅行.mkv");
    }
}

// An after-task action chosen while the split runs still counts at its end.
TEST_F(CommandProgressTest, TheCommandReadsTheCheckMarksAsTheyStandThen) {
    // The options are read only when last runs, after release. An after-task action and a check
    // mark changed after the start are therefore seen.
    HeldCommand held;
    AppOptions seen;
    held.last = [&seen](const EngineContext& context) {
        seen = context.options.current_options();
        return CommandOutcome::completed;
    };
    ASSERT_TRUE(window().start_command(CommandKind::split, held.job()));
    window().select_after_task(AfterTaskAction::power_off);
    window().toggle_option(OptionItem::encrypt_pieces);
    held.release();
    ASSERT_TRUE(command_ended());
    EXPECT_EQ(seen.after_task, AfterTaskAction::power_off);
    EXPECT_TRUE(seen.encrypt_pieces);
    // An option left alone keeps the window's value.
    EXPECT_EQ(seen.delete_after_split, window().current_options().delete_after_split);
}

// The worker asks for the restore item to be enabled. The window leaves the item disabled until it
// has handled the command's end.
TEST_F(CommandProgressTest, TheBackupsMenuItemWaitsForTheCommandsEnd) {
    HeldCommand held;
    held.last = [](const EngineContext& context) {
        context.backup.on_restore_enabled(true);  // as a split's backup does
        return CommandOutcome::completed;
    };
    ASSERT_TRUE(window().start_command(CommandKind::split, held.job()));
    held.release();
    // The job may already have finished, but its end has not been handled yet, so the item is
    // still off.
    EXPECT_FALSE(controls().restore_backup->isEnabled());
    ASSERT_TRUE(command_ended());
    EXPECT_TRUE(controls().restore_backup->isEnabled());
}

class MergeDialogTest : public CommandProgressTest {};

// Return and Enter must not cancel the merge; Esc, the cancel button and closing must. In every
// case the dialog stays visible until the command has ended, then hides. A cancel breaks the job's
// wait loop, so the job ends cancelled without running last. Only the cases that don't cancel need
// release().
TEST_F(MergeDialogTest, ShowsTheStepsAndCancelsByEscOrTheButtonButNotByReturn) {
    struct Case {
        const char* name;
        std::function<void(MergeProgressDialog&)> press;
        bool cancels;
    };
    const Case cases[] = {
        {"Return", [](MergeProgressDialog& d) { QTest::keyClick(&d, Qt::Key_Return); }, false},
        {"Enter", [](MergeProgressDialog& d) { QTest::keyClick(&d, Qt::Key_Enter); }, false},
        {"Esc", [](MergeProgressDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, true},
        {"button",
         [](MergeProgressDialog& d) { QTest::mouseClick(d.cancel_button(), Qt::LeftButton); },
         true},
        {"close", [](MergeProgressDialog& d) { d.close(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog per case, parented to the window.
        MergeProgressDialog dialog(window());
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("正在合并…"));
        HeldCommand held;
        // Piece 2 of 4 and 60 of 100 should show as bar value 60 with the piece text.
        held.reports = {ProgressReport(ProgressStep::joining, 2, 4, 60, 100)};
        ASSERT_TRUE(window().start_command(CommandKind::merge, held.job()));
        dialog.show();
        dialog.activateWindow();
        // Key clicks go to the active window, so the dialog must be active first.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        ASSERT_TRUE(wait_until([&] { return dialog.bar()->value() == 60; }));
        EXPECT_EQ(dialog.step_text()->text(), QStringLiteral("正在合并第 2/4 个文件…"));
        c.press(dialog);
        EXPECT_TRUE(dialog.isVisible());  // it stays until the merge has ended
        if (!c.cancels) {
            EXPECT_TRUE(window().busy());
            held.release();
        }
        ASSERT_TRUE(command_ended());
        EXPECT_EQ(held.saw_cancel(), c.cancels);
        EXPECT_FALSE(dialog.isVisible());
    }
}

// The dialog must still be visible when a question is asked and already hidden by the time the
// closing box has been shown.
TEST_F(MergeDialogTest, GoesBeforeTheClosingBoxAndStaysForAQuestion) {
    MergeProgressDialog dialog(window());
    HeldCommand held;
    bool shown_at_question = false;
    // It starts true, so the test fails if the queued check below never runs.
    bool shown_at_message = true;
    prompter.on_ask = [&](const std::string&) { shown_at_question = dialog.isVisible(); };
    prompter.answer({true});
    held.last = [&](const EngineContext& context) {
        context.prompter.ask("缺失，是否继续？", "提示：", MessageIcon::question,
                             QuestionId::confirm);
        context.prompter.inform("合成文件成功！", "提示：", MessageIcon::information);
        // The check runs on the window's thread while the worker waits. It therefore sees the
        // dialog as it stands right after the closing box was handled.
        QMetaObject::invokeMethod(
            &dialog, [&] { shown_at_message = dialog.isVisible(); }, Qt::BlockingQueuedConnection);
        return CommandOutcome::completed;
    };
    ASSERT_TRUE(window().start_command(CommandKind::merge, held.job()));
    dialog.show();
    held.release();
    ASSERT_TRUE(command_ended());
    EXPECT_TRUE(shown_at_question);
    EXPECT_FALSE(shown_at_message);
}

}  // namespace
}  // namespace sundrel::testing
