// Splits and merges of a few hundred MiB from the window: the window's thread stays
// free, progress comes in order up to the whole, and a cancel leaves the folder as it
// was.
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>
#include <algorithm>
#include <filesystem>

#include "app/input_check.h"
#include "app/window_settings.h"
#include "tests/app/window_fixture.h"
#include "tests/support/large_files.h"

namespace sundrel::testing {
namespace {

namespace fs = std::filesystem;

class LargeCommandTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        load_settings(window());
        // Nothing leaves the folder: no backup, no trash.
        window().toggle_option(OptionItem::backup_before_split);
        window().toggle_option(OptionItem::delete_after_split);
        source = temp.file("large.bin");
        write_large_file(source, size_mib);
        bar = window().findChild<QProgressBar*>(QStringLiteral("进度条"));
        QObject::connect(bar, &QProgressBar::valueChanged, &window(),
                         [this](int value) { values.push_back(value); });
    }

    // What one command showed: the largest gap between the ticks of a 10 ms timer on
    // the window's thread while it ran, the values of the bar, the reports that came.
    struct Seen {
        qint64 largest_gap = 0;
        std::vector<int> values;
        int reports = 0;
    };

    Seen run_timed(CommandKind kind) {
        Seen seen;
        QElapsedTimer clock;
        QTimer ticker;
        ticker.setInterval(10);
        QObject::connect(&ticker, &QTimer::timeout,
                         [&] { seen.largest_gap = std::max(seen.largest_gap, clock.restart()); });
        const auto counting = QObject::connect(&window().runner(), &CommandRunner::progressed,
                                               [&] { ++seen.reports; });
        values.clear();
        clock.start();
        ticker.start();
        kind == CommandKind::split ? window().run_split() : window().run_merge();
        EXPECT_TRUE(window().busy());
        EXPECT_TRUE(command_ended(300000));
        seen.largest_gap = std::max(seen.largest_gap, clock.elapsed());
        QObject::disconnect(counting);
        seen.values = values;
        return seen;
    }

    // Splits the file into 8 pieces and merges it back, both from the window.
    std::pair<Seen, Seen> split_then_merge() {
        const auto original = folder_state(temp.path()).at("large.bin");
        fill_split(8);
        prompter.answer({false});  // don't open the folder
        const Seen split = run_timed(CommandKind::split);
        EXPECT_TRUE(fs::exists(temp.file("large_8.bin")));
        fs::remove(source);
        window().set_file_path_text(temp.file("large.qorvani"));
        const Seen merge = run_timed(CommandKind::merge);
        EXPECT_EQ(folder_state(temp.path()).at("large.bin"), original);
        EXPECT_FALSE(fs::exists(temp.file("large.qorvani")));
        return {split, merge};
    }

    void fill_split(int count) {
        window().set_file_path_text(source);
        controls().save_path->setText(QString::fromStdString(temp.path()));
        controls().split_count->setText(QString::number(count));
        input_check(window());
    }

    const std::size_t size_mib = 256;
    std::string source;
    QProgressBar* bar = nullptr;
    std::vector<int> values;
};

TEST_F(LargeCommandTest, TheWindowsThreadStaysFree) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers slow every event; the gap says nothing there";
#endif
    const auto [split, merge] = split_then_merge();
    EXPECT_LT(split.largest_gap, 100) << "the window's thread was held during the split";
    EXPECT_LT(merge.largest_gap, 100) << "the window's thread was held during the merge";
}

TEST_F(LargeCommandTest, ProgressComesInOrderUpToTheWhole) {
    const auto [split, merge] = split_then_merge();
    for (const auto& [name, seen] : {std::pair{"split", split}, std::pair{"merge", merge}}) {
        SCOPED_TRACE(name);
        EXPECT_GT(seen.reports, 0) << "no progress came";
        EXPECT_TRUE(std::is_sorted(seen.values.begin(), seen.values.end()));
        ASSERT_FALSE(seen.values.empty());
        EXPECT_EQ(seen.values.back(), 100);
    }
}

// Cancelled at its first report of work done: the pieces and the manifest it wrote
// are gone again, the source is untouched.
TEST_F(LargeCommandTest, ACancelledSplitLeavesTheFolderAsItWas) {
    fill_split(8);
    const auto before = folder_state(temp.path());
    bool reported = false;
    QObject::connect(&window().runner(), &CommandRunner::progressed, &window(),
                     [&](const ProgressReport& progress) {
                         if (!reported && progress.done > 0) {
                             reported = true;
                             window().cancel_command();
                         }
                     });
    prompter.answer_always(false);
    bool cancelled = false;
    QObject::connect(
        &window(), &MainWindow::command_finished, &window(),
        [&](CommandOutcome outcome) { cancelled = outcome == CommandOutcome::cancelled; });
    window().run_split();
    ASSERT_TRUE(command_ended(300000));
    EXPECT_TRUE(reported) << "the split reported no progress";
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(folder_state(temp.path()), before);
    EXPECT_EQ(window().status_text(), "操作已取消");
}

// With the backup on, as a user has it: a cancel in the backup's copy or among the
// pieces (a third of the way) leaves no copy behind either.
TEST_F(LargeCommandTest, ACancelledSplitLeavesNoBackup) {
    window().toggle_option(OptionItem::backup_before_split);
    ASSERT_TRUE(window().current_options().backup_before_split);
    fill_split(8);
    const auto before = folder_state(temp.path());
    for (const ProgressStep at : {ProgressStep::backup, ProgressStep::writing_piece}) {
        SCOPED_TRACE(static_cast<int>(at));
        bool reported = false;
        const auto watching = QObject::connect(
            &window().runner(), &CommandRunner::progressed, &window(),
            [&](const ProgressReport& progress) {
                if (!reported && progress.step == at && progress.done > 0 &&
                    (at == ProgressStep::backup || 3 * progress.done > progress.total)) {
                    reported = true;
                    window().cancel_command();
                }
            });
        prompter.answer_always(false);
        window().run_split();
        ASSERT_TRUE(command_ended(300000));
        QObject::disconnect(watching);
        EXPECT_TRUE(reported) << "the step never came";
        EXPECT_EQ(folder_state(temp.path()), before);
        EXPECT_FALSE(fs::exists(temp.file("large.bak")));
    }
}

TEST_F(LargeCommandTest, ACancelledMergeLeavesPiecesAndManifest) {
    fill_split(8);
    prompter.answer({false});
    window().run_split();
    ASSERT_TRUE(command_ended(300000));
    ASSERT_TRUE(fs::exists(temp.file("large.qorvani")));
    fs::remove(source);
    const auto before = folder_state(temp.path());

    bool reported = false;
    QObject::connect(&window().runner(), &CommandRunner::progressed, &window(),
                     [&](const ProgressReport& progress) {
                         if (!reported && progress.done > 0 && progress.done < progress.total) {
                             reported = true;
                             window().cancel_command();
                         }
                     });
    bool cancelled = false;
    QObject::connect(
        &window(), &MainWindow::command_finished, &window(),
        [&](CommandOutcome outcome) { cancelled = outcome == CommandOutcome::cancelled; });
    window().set_file_path_text(temp.file("large.qorvani"));
    window().run_merge();
    ASSERT_TRUE(command_ended(300000));
    EXPECT_TRUE(reported) << "the merge reported no progress";
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(folder_state(temp.path()), before);
}

}  // namespace
}  // namespace sundrel::testing
