#include "cli/repair_command.h"

#include <filesystem>

#include "engine/merge_plan.h"
#include "engine/messages.h"
#include "engine/recovery_plan.h"
#include "engine/recovery_repair.h"
#include "foundation/path_parts.h"

namespace sundrel {
namespace {

// A lost file goes back where it was recorded; when that folder is gone (the pieces
// were moved with the manifest), beside the manifest.
void place_lost_files(RecoverySet& set, const RecoveryCheck& check, const std::string& folder) {
    for (const int fragment : check.lost_fragments()) {
        const auto i = static_cast<std::size_t>(fragment);
        FileCheckEntry& entry =
            i < set.pieces.size() ? set.pieces[i] : set.recovery[i - set.pieces.size()];
        std::error_code error;
        if (!std::filesystem::is_directory(directory_of(entry.path), error)) {
            entry.path = folder + file_name_of(entry.path);
        }
    }
}

}  // namespace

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
    const RecoveryCheck check = check_recovery_set(files, set);
    const auto summary = [&] {
        out << "All " << set.pieces.size() << " pieces and " << set.recovery.size()
            << " recovery pieces intact.\n";
    };
    if (check.intact()) {
        summary();
        return 0;
    }
    place_lost_files(set, check, plan->folder);
    const RepairResult result = repair_recovery_set(files, set, check);
    for (const int fragment : result.repaired) {
        out << "REPAIRED  " << set.fragment(fragment).path << "\n";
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
