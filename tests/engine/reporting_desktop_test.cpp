// The desktop's failures are told, each in a box naming what failed; results and the
// other services pass through.
#include "engine/base/reporting_desktop.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/base/messages.h"
#include "tests/support/recording_desktop.h"
#include "tests/support/scripted_prompter.h"

namespace sundrel::testing {
namespace {

// fail turns the recording desktop's service off. call goes through the Desktop interface, so it
// reaches the reporting wrapper. told is the exact box text expected.
struct ServiceCase {
    const char* title;
    std::function<void(RecordingDesktop&)> fail;
    std::function<bool(Desktop&)> call;
    std::string told;
};

TEST(ReportingDesktop, EachFailureIsToldNamingWhatFailed) {
    // The paths carry non-ASCII text and a space, so the message must keep the path unchanged
    // between head and tail. Power-off names no path and has a single message.
    const ServiceCase cases[] = {
        {"trash", [](RecordingDesktop& d) { d.trash_succeeds = false; },
         [](Desktop& d) { return d.move_to_recycle_bin("/home/u/报告 1.doc"); },
         std::string(messages::trash_failed_head) + "/home/u/报告 1.doc" +
             messages::trash_failed_tail},
        {"folder", [](RecordingDesktop& d) { d.explore_succeeds = false; },
         [](Desktop& d) { return d.explore_folder("/home/u/"); },
         std::string(messages::folder_open_failed_head) + "/home/u/" +
             messages::folder_open_failed_tail},
        {"power-off", [](RecordingDesktop& d) { d.power_off_succeeds = false; },
         [](Desktop& d) { return d.power_off(); }, messages::power_off_failed},
    };
    for (const ServiceCase& c : cases) {
        SCOPED_TRACE(c.title);
        // Each pass builds a fresh recording desktop and prompter, so no box from the succeeding
        // call can be mistaken for the failing call's box.
        for (const bool fails : {false, true}) {
            RecordingDesktop recording;
            ScriptedPrompter prompter;
            ReportingDesktop desktop(recording, prompter);
            if (fails) {
                c.fail(recording);
            }
            // The wrapper returns the wrapped service's result: true on success, false on failure.
            EXPECT_EQ(c.call(desktop), !fails);
            if (!fails) {
                EXPECT_TRUE(prompter.boxes().empty());
                continue;
            }
            ASSERT_EQ(prompter.boxes().size(), 1U);
            EXPECT_EQ(prompter.boxes()[0].text, c.told);
            // A failure is told as a warning with this caption and is never asked as a question.
            EXPECT_EQ(prompter.boxes()[0].caption, "提示：");
            EXPECT_EQ(prompter.boxes()[0].icon, MessageIcon::warning);
            EXPECT_FALSE(prompter.boxes()[0].question);
        }
    }
}

TEST(ReportingDesktop, TheOtherServicesPassThrough) {
    RecordingDesktop recording;
    ScriptedPrompter prompter;
    ReportingDesktop desktop(recording, prompter);
    // end_program is forwarded once. The paths reach the wrapped desktop unchanged, and successes
    // raise no box.
    desktop.end_program();
    EXPECT_TRUE(desktop.move_to_recycle_bin("/a"));
    EXPECT_TRUE(desktop.explore_folder("/b/"));
    EXPECT_EQ(recording.program_ends, 1);
    EXPECT_EQ(recording.trashed, std::vector<std::string>{"/a"});
    EXPECT_EQ(recording.explored, std::vector<std::string>{"/b/"});
    EXPECT_TRUE(prompter.boxes().empty());
}

}  // namespace
}  // namespace sundrel::testing
