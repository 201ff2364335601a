/*
 * Adds recovery findings to a verify. It turns the verified piece states into a RecoveryCheck,
 * then checks each recovery piece file and records it both in the report and in the check.
 */
#include "engine/commands/recovery_report.h"

#include "engine/recovery/recovery_plan.h"

namespace sundrel {

std::optional<RecoveryReport> report_recovery(const MergePlan& plan, const VerifyReport& pieces,
                                              FileSystem& files, const CancelToken* cancel) {
    // Without check data or recovery pieces there is nothing to count.
    if (!plan.check || plan.recovery.empty()) {
        return std::nullopt;
    }
    RecoveryReport report;
    report.check.recovery_usable = recovery_set_of(plan).recovery_usable();
    for (const VerifyReport::Piece& piece : pieces.pieces) {
        report.check.pieces.push_back(checked_state(piece.state));
    }
    // A verify stopped midway leaves the pieces after it unknown: none counts as intact.
    report.check.pieces.resize(plan.pieces.size(), PieceState::damaged);
    // The verify is taken as cancelled when its last listed piece was stopped by a cancel.
    report.check.cancelled =
        !pieces.pieces.empty() && pieces.pieces.back().state == PieceState::cancelled;
    for (const FileCheckEntry& entry : plan.recovery) {
        // A cancel is checked before each recovery piece. report.recovery and check.recovery then
        // hold only the recovery pieces checked before it.
        if (cancel != nullptr && cancel->cancelled()) {
            report.check.cancelled = true;
            break;
        }
        const PieceState state = check_file(files, entry);
        report.recovery.push_back({entry.path, state});
        report.check.recovery.push_back(state);
    }
    return report;
}

}  // namespace sundrel
