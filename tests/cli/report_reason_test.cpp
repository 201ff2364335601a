// The system's reason reaches the terminal after verify's and repair's own words, as it
// does after a failed split or merge.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/repair_command.h"
#include "cli/verify_command.h"
#include "engine/base/messages.h"

namespace sundrel {
namespace {

TEST(ReportReason, RepairAndVerifyPrintTheSystemsReason) {
    RepairReport repair;
    repair.ending = RepairReport::Ending::failed;
    repair.refusal =
        std::string(messages::piece_write_head) + "/d/a_2.bin" + messages::piece_write_tail;
    repair.reason = "No space left on device";
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(print_repair(repair, out, err), 1);
    EXPECT_EQ(err.str(), repair.refusal + " (No space left on device)\n");

    // Without a reason the refusal stands alone.
    repair.reason.clear();
    err.str("");
    print_repair(repair, out, err);
    EXPECT_EQ(err.str(), repair.refusal + "\n");

    SetReport verify;
    verify.ending = SetReport::Ending::broken;
    verify.has_check_data = true;
    verify.pieces = {{"/d/a_1.bin", PieceState::unreadable, true, "Permission denied"},
                     {"/d/a_2.bin", PieceState::intact, true, ""}};
    verify.bad_pieces = 1;
    out.str("");
    EXPECT_EQ(print_verify(verify, out, err), 1);
    EXPECT_NE(out.str().find("  /d/a_1.bin  (Permission denied)\n"), std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("  /d/a_2.bin\n"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace sundrel
