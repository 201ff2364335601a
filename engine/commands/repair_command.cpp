/*
 * Repairs a manifest's set in place. It reads the manifest into a plan and refuses when the
 * manifest cannot be read or has no check data. It then checks every piece and recovery piece, and
 * stops there on a cancel or when all are intact. Otherwise it decides where the rebuilt files may
 * go, rebuilds them, and turns the repair's result into an ending, a refusal message and, for read
 * or write failures, the system's reason.
 */
#include "engine/commands/repair_command.h"

#include <algorithm>

#include "engine/base/file_error.h"
#include "engine/base/messages.h"
#include "engine/commands/merge_plan.h"
#include "engine/commands/repair_placement.h"
#include "engine/recovery/recovery_plan.h"
#include "engine/recovery/recovery_repair.h"

namespace sundrel {

RepairReport repair_manifest(const std::string& manifest_path, const EngineContext& context) {
    RepairReport report;
    const auto plan = plan_merge(context.files, manifest_path);
    if (!plan) {
        report.refusal = messages::manifest_wrong;
        return report;
    }
    if (!plan->check) {
        report.refusal = "The manifest has no check data: nothing tells which pieces are damaged.";
        return report;
    }
    ProgressMeter meter(context.progress, context.cancel);
    RecoverySet set = recovery_set_of(*plan);
    report.pieces = set.pieces.size();
    report.recovery_pieces = set.recovery.size();
    // The check decides both whether a repair is needed and which fragments repair_recovery_set()
    // must rebuild.
    RecoveryCheck check = check_recovery_set(context.files, set, meter);
    if (check.cancelled) {
        report.ending = RepairReport::Ending::cancelled;
        return report;
    }
    if (check.intact()) {
        report.ending = RepairReport::Ending::intact;
        return report;
    }
    // Only at a path of the slot's own name that holds nothing of the user's.
    const RepairPlacement placement = place_repairs(*plan, set, check, context.files);
    if (!placement.ok()) {
        report.refusal =
            messages::piece_write_head + placement.refused_path + messages::piece_write_tail;
        return report;
    }
    // Files that placement found already at their slot are listed by path.
    for (const int fragment : placement.found) {
        report.found.push_back(set.fragment(fragment).path);
    }
    // Cleared here so that the reason taken after a read or write failure belongs to this repair.
    clear_file_error();
    const RepairResult result = repair_recovery_set(context.files, set, check, meter);
    for (const int fragment : result.repaired) {
        RepairReport::Repaired repaired{set.fragment(fragment).path, {}};
        // A repaired fragment that placement moved also reports the `recorded` value placement
        // kept for it; otherwise that value stays empty.
        const auto moved = std::find_if(
            placement.moved.begin(), placement.moved.end(),
            [fragment](const RepairPlacement::Moved& m) { return m.fragment == fragment; });
        if (moved != placement.moved.end()) {
            repaired.recorded = moved->recorded;
        }
        report.repaired.push_back(std::move(repaired));
    }
    // The ending is failed unless the result is none (intact) or cancelled. not_repairable and
    // check failures give a message but no reason.
    report.ending = RepairReport::Ending::failed;
    switch (result.failure) {
        case RepairResult::Failure::none:
            report.ending = RepairReport::Ending::intact;
            break;
        case RepairResult::Failure::not_repairable:
            report.refusal =
                messages::unrepairable_head + result.failed_path + messages::unrepairable_tail;
            break;
        case RepairResult::Failure::read:
            report.refusal = messages::piece_read_failed;
            report.reason = take_file_error_text();
            break;
        case RepairResult::Failure::write:
            report.refusal =
                messages::piece_write_head + result.failed_path + messages::piece_write_tail;
            report.reason = take_file_error_text();
            break;
        case RepairResult::Failure::check:
            report.refusal =
                messages::piece_damaged_head + result.failed_path + messages::piece_damaged_tail;
            break;
        case RepairResult::Failure::cancelled:
            report.ending = RepairReport::Ending::cancelled;
            break;
        // This refusal text comes from the repair itself rather than being built here.
        case RepairResult::Failure::no_room:
            report.refusal = result.refusal;
            break;
    }
    return report;
}

}  // namespace sundrel
