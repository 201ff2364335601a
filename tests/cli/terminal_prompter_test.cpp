/*
 * Checks the terminal prompter. ask turns typed input, the yes-to-all flag and the presence of a
 * terminal into a yes or no answer, and the open-folder question is answered No even with
 * yes-to-all. Text passed to inform ends up on the out stream when a command completes and on the
 * err stream when it stops, with CR LF folded to LF and a newline added.
 */
#include "cli/terminal_prompter.h"

#include <gtest/gtest.h>

#include <sstream>

#include "engine/base/messages.h"

namespace sundrel {
namespace {

TEST(TerminalPrompter, AnswersFromTheTerminal) {
    // Each case feeds `typed` to the prompter as if from the keyboard; an empty string is end of
    // input, which must count as No.
    struct Case {
        bool yes_to_all;
        bool interactive;
        std::string typed;
        bool answer;
    };
    // The last case shows that with yes_to_all set, Yes comes without reading anything, even when
    // there is no terminal.
    const Case cases[] = {
        {false, true, "y\n", true},   {false, true, "是\n", true}, {false, true, "yes\n", true},
        {false, true, "n\n", false},  {false, true, "\n", false},  {false, true, "", false},
        {false, false, "y\n", false},  // no terminal: No, whatever waits on the input
        {true, false, "", true},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.typed);
        std::ostringstream out;
        std::ostringstream err;
        TerminalPrompter prompter(c.yes_to_all, c.interactive, in, out, err);
        EXPECT_EQ(prompter.ask("继续？", "提示：", MessageIcon::question, QuestionId::confirm),
                  c.answer)
            << c.typed;
        // rfind at position 0 is a prefix test: the question must be printed first, followed by
        // the [y/N] hint that makes No the default, in every case, including those answered
        // without reading.
        EXPECT_EQ(out.str().rfind("继续？ [y/N] ", 0), 0u);
    }
}

TEST(TerminalPrompter, TheOpenFolderQuestionIsAlwaysNo) {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    // Both yes_to_all and interactive are set, yet the answer must be No, so this answer turns on
    // the QuestionId and not on the flags.
    TerminalPrompter prompter(true, true, in, out, err);
    EXPECT_FALSE(prompter.ask(messages::split_done, "提示：", MessageIcon::information,
                              QuestionId::open_folder));
}

TEST(TerminalPrompter, MessagesGoWhereTheOutcomeSays) {
    for (const CommandOutcome outcome : {CommandOutcome::completed, CommandOutcome::stopped}) {
        std::istringstream in;
        std::ostringstream out;
        std::ostringstream err;
        TerminalPrompter prompter(false, false, in, out, err);
        prompter.inform("关键词：\r\n\"x\"不存在！", "提示：", MessageIcon::information);
        prompter.finish(outcome);
        // The CR LF inside the message becomes a plain LF, one newline ends the text, and the
        // title argument is not printed.
        const std::string printed = "关键词：\n\"x\"不存在！\n";
        EXPECT_EQ(out.str(), outcome == CommandOutcome::completed ? printed : "");
        EXPECT_EQ(err.str(), outcome == CommandOutcome::stopped ? printed : "");
    }
}

}  // namespace
}  // namespace sundrel
