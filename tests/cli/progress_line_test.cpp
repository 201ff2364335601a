// The progress line of sundrel-cli: its text at every width, and when it is redrawn.
#include "cli/progress_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <thread>

namespace sundrel::testing {
namespace {

constexpr std::int64_t mb = 1000000;

// As the width narrows, the time left goes first, then the speed, then the step text is shortened,
// and the share is kept longest.
TEST(ProgressLineText, StepShareSpeedAndTimeLeftFittedToTheWidth) {
    const ProgressReport writing =
        ProgressReport(ProgressStep::writing_piece, 3, 8, 300 * mb, 800 * mb);
    struct Case {
        const char* name;
        ProgressReport progress;
        double seconds;
        int columns;
        const char* text;
    };
    // With 300 of 800 MB done after 2 s, 37.5% prints as 37% and the speed as 150.0 MB/s. The 500
    // MB left take 500 / 150 = 3.3 s, which prints as 0:03. In "hours left", 9999 MB at 1 MB/s is
    // 9999 s, or 2:46:39.
    const Case cases[] = {
        {"all of it", writing, 2.0, 80, "writing piece 3/8   37%  150.0 MB/s  0:03 left"},
        {"no time left", writing, 2.0, 36, "writing piece 3/8   37%  150.0 MB/s"},
        {"no speed", writing, 2.0, 25, "writing piece 3/8   37%"},
        {"step cut short", writing, 2.0, 15, "writing    37%"},
        {"the share alone", writing, 2.0, 6, " 37%"},
        {"narrower than the share", writing, 2.0, 3, " 3"},
        {"no width", writing, 2.0, 0, " "},
        {"too early to measure", writing, 0.1, 80,
         "writing piece 3/8   37%  --.- MB/s  --:-- left"},
        {"nothing done yet", ProgressReport(ProgressStep::checking, 0, 0, 0, 10), 5.0, 80,
         "checking    0%  --.- MB/s  --:-- left"},
        {"done", ProgressReport(ProgressStep::joining, 0, 0, 10 * mb, 10 * mb), 4.0, 80,
         "joining  100%  2.5 MB/s  0:00 left"},
        {"total unknown", ProgressReport(ProgressStep::deciphering, 0, 0, 6 * mb, 0), 2.0, 80,
         "deciphering  3.0 MB/s"},
        {"hours left", ProgressReport(ProgressStep::backup, 0, 0, 1 * mb, 10000 * mb), 1.0, 80,
         "backup    0%  1.0 MB/s  2:46:39 left"},
        {"other steps", ProgressReport(ProgressStep::enciphering, 1, 2, 1, 2), 0.0, 80,
         "enciphering piece 1/2   50%  --.- MB/s  --:-- left"},
        {"recovering", ProgressReport(ProgressStep::recovering, 0, 0, 0, 0), 0.0, 80,
         "recovering  --.- MB/s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = progress_line_text(c.progress, c.seconds, c.columns);
        EXPECT_EQ(text, c.text);
        // Each text stays at least one column short of the width, but is never empty: with 0
        // columns it is a single space.
        EXPECT_LE(text.size(), static_cast<std::size_t>(std::max(c.columns - 1, 1)));
    }
}

// The output split at each carriage return: the drawings of the line.
std::vector<std::string> drawings(const std::string& output) {
    std::vector<std::string> result;
    // Text before the first carriage return is ignored.
    std::size_t start = output.find('\r');
    while (start != std::string::npos) {
        const std::size_t end = output.find('\r', start + 1);
        result.push_back(
            output.substr(start + 1, end == std::string::npos ? end : end - start - 1));
        start = end;
    }
    return result;
}

TEST(ProgressLine, RedrawsFromTheStartWhenTheWholePercentageChanges) {
    std::ostringstream out;
    {
        // The one-hour interval keeps the timed redraw from firing, so only reports cause
        // drawings.
        ProgressLine line(
            out, [] { return 80; }, std::chrono::hours(1));
        // 201 reports in steps of 5 out of 1000 yield only 101 whole percentages, so redrawing on
        // every report would produce more drawings.
        for (std::int64_t done = 0; done <= 1000; done += 5) {
            line.report(ProgressReport(ProgressStep::writing_piece, 1, 1, done, 1000));
        }
        line.finish(true);
    }
    // Read after the block has destroyed the line, so anything written while it is torn down is
    // included.
    const std::vector<std::string> drawn = drawings(out.str());
    // Once per whole percentage, 0 to 100; the last one ends the line.
    ASSERT_EQ(drawn.size(), 101U);
    EXPECT_EQ(drawn.front().substr(0, 24), "writing piece 1/1    0% ");
    EXPECT_NE(drawn.back().find("100%"), std::string::npos);
    EXPECT_EQ(out.str().back(), '\n');
    // Exactly one newline, at the very end; every earlier drawing reuses the line after a carriage
    // return.
    EXPECT_EQ(out.str().find('\n'), out.str().size() - 1);
}

TEST(ProgressLine, ALongerLineBeforeIsBlankedOut) {
    std::ostringstream out;
    ProgressLine line(
        out, [] { return 80; }, std::chrono::hours(1));
    // "writing piece 10/12" makes the first drawing longer than the second.
    line.report(ProgressReport(ProgressStep::writing_piece, 10, 12, 1, 100));
    line.report(ProgressReport(ProgressStep::checking, 0, 0, 2, 100));
    const std::vector<std::string> drawn = drawings(out.str());
    ASSERT_EQ(drawn.size(), 2U);
    // The shorter second drawing is padded with spaces to the first's length, so no characters of
    // the old text remain.
    EXPECT_EQ(drawn[0].size(), drawn[1].size());
    EXPECT_EQ(drawn[1].substr(0, 14), "checking    2%");
    EXPECT_EQ(drawn[1].back(), ' ');
    line.finish(false);
}

TEST(ProgressLine, EndsAtTheWholeOnlyWhenTheCommandRanToItsEnd) {
    for (const bool completed : {true, false}) {
        SCOPED_TRACE(completed);
        std::ostringstream out;
        ProgressLine line(
            out, [] { return 80; }, std::chrono::hours(1));
        line.report(ProgressReport(ProgressStep::joining, 2, 3, 40, 100));
        line.finish(completed);
        line.report(ProgressReport(ProgressStep::joining, 3, 3, 90, 100));  // too late: not drawn
        const std::vector<std::string> drawn = drawings(out.str());
        ASSERT_FALSE(drawn.empty());
        // A completed finish draws a last line at 100%; an incomplete one ends the line without
        // claiming the whole.
        EXPECT_EQ(drawn.back().find("100%") != std::string::npos, completed);
        EXPECT_EQ(out.str().back(), '\n');
    }
}

TEST(ProgressLine, NothingIsWrittenWithoutReports) {
    std::ostringstream out;
    ProgressLine line(
        out, [] { return 80; }, std::chrono::milliseconds(5));
    // Several 5 ms intervals pass with no report, and the timer has nothing to redraw.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    line.finish(true);
    EXPECT_EQ(out.str(), "");
}

TEST(ProgressLine, AQuestionGetsALineOfItsOwn) {
    std::ostringstream out;
    ProgressLine line(
        out, [] { return 80; }, std::chrono::milliseconds(5));
    line.break_line();  // nothing drawn yet: nothing to end
    EXPECT_EQ(out.str(), "");
    line.report(ProgressReport(ProgressStep::joining, 1, 2, 10, 100));
    // Ends the drawn line with a newline, so the question that follows starts on a line of its
    // own.
    line.break_line();
    EXPECT_EQ(out.str().back(), '\n');
    const std::size_t after_break = out.str().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(out.str().size(), after_break);  // nothing drawn over the question
    line.report(ProgressReport(ProgressStep::joining, 1, 2, 10, 100));
    // After a break, the next report starts a fresh drawing with a carriage return.
    EXPECT_EQ(out.str().substr(after_break, 1), "\r");
    line.finish(false);
    // Broken off for the split's last question, the line is not drawn again at the end.
    std::ostringstream last;
    ProgressLine split(
        last, [] { return 80; }, std::chrono::hours(1));
    split.report(ProgressReport(ProgressStep::writing_piece, 2, 2, 100, 100));
    split.break_line();
    const std::string before_finish = last.str();
    split.finish(true);
    // finish writes nothing more after a break, not even the final 100%.
    EXPECT_EQ(last.str(), before_finish);
}

TEST(ProgressLine, RedrawsBetweenReportsToo) {
    std::ostringstream out;
    ProgressLine line(
        out, [] { return 80; }, std::chrono::milliseconds(20));
    line.report(ProgressReport(ProgressStep::writing_piece, 1, 2, 10, 100));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    line.finish(false);
    // Every 20 ms: ten in 200 ms; a loaded machine may manage fewer.
    EXPECT_GE(drawings(out.str()).size(), 4U);
}

TEST(ProgressLine, FollowsTheTerminalsWidth) {
    std::ostringstream out;
    int columns = 80;
    ProgressLine line(
        out, [&] { return columns; }, std::chrono::hours(1));
    line.report(ProgressReport(ProgressStep::writing_piece, 1, 2, 10, 100));
    // The width is asked again at each drawing, so the next report is fitted to 10 columns.
    columns = 10;
    line.report(ProgressReport(ProgressStep::writing_piece, 1, 2, 20, 100));
    const std::vector<std::string> drawn = drawings(out.str());
    ASSERT_EQ(drawn.size(), 2U);
    // The 80-column drawing is longer than the 9 characters a 10-column line may hold.
    EXPECT_GT(drawn[0].size(), 9U);
    // The blanking of the longer line before goes past the new width; the text doesn't.
    EXPECT_EQ(drawn[1].find_last_not_of(' ') + 1, 9U);
    line.finish(false);
}

}  // namespace
}  // namespace sundrel::testing
