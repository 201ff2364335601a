#include "cli/repair_command.h"

#include <algorithm>

#include "engine/merge_plan.h"
#include "engine/messages.h"
#include "engine/recovery_plan.h"
#include "engine/recovery_repair.h"
#include "engine/repair_placement.h"
#include "foundation/path_parts.h"

namespace sundrel {

int run_repair(const std::string& manifest_path, FileSystem& files, std::ostream& out,
               std::ostream& err) {
    const auto plan = plan_merge(manifest_path);
    if (!plan) {
        err << messages::manifest_wrong << "\n";
        return 1;
    }
    if (!plan->check) {
        err << "The manifest has no check data: nothing tells which pieces are damaged.\n";
        return 1;
    }
    RecoverySet set = recovery_set_of(*plan);
    RecoveryCheck check = check_recovery_set(files, set);
    const auto summary = [&] {
        out << "All " << set.pieces.size() << " pieces and " << set.recovery.size()
            << " recovery pieces intact.\n";
    };
    if (check.intact()) {
        summary();
        return 0;
    }
    // Only at a path of the slot's own name that holds nothing of the user's.
    const RepairPlacement placement = place_repairs(*plan, set, check, files);
    if (!placement.ok()) {
        err << messages::piece_write_head << placement.refused_path << messages::piece_write_tail
            << "\n";
        return 1;
    }
    for (const int fragment : placement.found) {
        out << "FOUND     " << set.fragment(fragment).path << "\n";
    }
    const RepairResult result = repair_recovery_set(files, set, check);
    for (const int fragment : result.repaired) {
        out << "REPAIRED  " << set.fragment(fragment).path;
        const auto moved = std::find_if(
            placement.moved.begin(), placement.moved.end(),
            [fragment](const RepairPlacement::Moved& m) { return m.fragment == fragment; });
        if (moved != placement.moved.end()) {
            out << "  (beside the manifest under its own name; recorded as " << moved->recorded
                << ")";
        }
        out << "\n";
    }
    switch (result.failure) {
        case RepairResult::Failure::none:
            summary();
            return 0;
        case RepairResult::Failure::not_repairable:
            err << messages::unrepairable_head << result.failed_path << messages::unrepairable_tail
                << "\n";
            break;
        case RepairResult::Failure::read:
            err << messages::piece_read_failed << "\n";
            break;
        case RepairResult::Failure::write:
            err << messages::piece_write_head << result.failed_path << messages::piece_write_tail
                << "\n";
            break;
        case RepairResult::Failure::check:
            err << messages::piece_damaged_head << result.failed_path
                << messages::piece_damaged_tail << "\n";
            break;
        case RepairResult::Failure::cancelled:
            break;
        case RepairResult::Failure::no_room:
            err << result.refusal << "\n";
            break;
    }
    return 1;
}

}  // namespace sundrel
