#include "engine/commands/set_cleanup.h"

#include "engine/base/messages.h"
#include "engine/manifest/manifest_paths.h"
#include "engine/manifest/naming.h"
#include "engine/recovery/recovery_set.h"

namespace sundrel {

void discard_set_file(FileSystem& files, Desktop& desktop, const std::string& path, bool proven) {
    const EntryKind kind = files.entry_kind(path);
    if (kind != EntryKind::regular && kind != EntryKind::link) {
        return;
    }
    if (proven) {
        files.delete_file(path);
    } else {
        desktop.move_to_recycle_bin(path);
    }
}

std::vector<ListedFile> listed_files_of(const MergePlan& plan) {
    std::vector<ListedFile> listed;
    std::int64_t n = 0;
    for (const PieceEntry& piece : plan.pieces) {
        listed.push_back({piece.path, {SetSlot::Kind::piece, ++n}, piece.expected, {}});
    }
    std::int64_t i = 0;
    for (const FileCheckEntry& piece : plan.recovery) {
        listed.push_back({piece.path, {SetSlot::Kind::recovery, ++i}, FileCheck(piece), {}});
    }
    return listed;
}

void remove_set(const MergePlan& plan, std::vector<ListedFile>& listed, FileSystem& files,
                Desktop& desktop, Prompter& prompter) {
    const SetSlots slots(plan.target, plan.numbered_digits);
    const auto is_target = [&](const std::string& path) {
        return path == plan.target || files.same_file(path, plan.target);
    };
    for (ListedFile& file : listed) {
        if (file.path.empty() || is_target(file.path) || file.path == plan.manifest_path ||
            !entry_exists(files, file.path)) {
            continue;
        }
        if (!slots.bears_name_of(file.path, file.slot)) {
            prompter.tell(messages::not_of_set_head + file.path + messages::not_of_set_tail);
            continue;
        }
        if (!plan.check || !file.expected) {
            discard_set_file(files, desktop, file.path, false);
            continue;
        }
        if (!file.matched) {
            file.matched = check_file(files, {file.path, file.expected->size,
                                              file.expected->hash}) == PieceState::intact;
        }
        discard_set_file(files, desktop, file.path, *file.matched);
    }
    if (!is_target(plan.manifest_path)) {
        discard_set_file(files, desktop, plan.manifest_path, plan.check.has_value());
    }
}

}  // namespace sundrel
