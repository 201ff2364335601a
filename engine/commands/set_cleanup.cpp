/*
 * Clears away a set's files once a merge has put its file in place. remove_set walks the listed
 * slots, looking at each file once through a folder kept open for the next file. It skips absent
 * or unknown entries and the target, tells about files whose names don't fit their slot, and
 * leaves non-file entries alone. It deletes files whose bytes match their record and trashes the
 * rest, then handles the manifest. The listed_* helpers map a slot to the plan's path and record.
 */
#include "engine/commands/set_cleanup.h"

#include <memory>

#include "engine/base/messages.h"
#include "engine/manifest/manifest_paths.h"
#include "engine/manifest/naming.h"
#include "engine/recovery/recovery_set.h"
#include "foundation/path_parts.h"

namespace sundrel {
namespace {

// Only regular files and links are ever deleted or trashed.
bool may_be_discarded(EntryKind kind) {
    return kind == EntryKind::regular || kind == EntryKind::link;
}

// The folder of the last listed file, held open for the next: a set's files mostly
// share one.
class ListedFolders {
  public:
    explicit ListedFolders(FileSystem& files) : files_(files) {}
    // Null when the folder can't be opened: nothing in it is looked at.
    OpenFolder* folder_of(const std::string& path) {
        std::string folder = directory_of(path);
        if (!open_ || folder != folder_path_) {
            open_ = files_.open_folder(folder);
            folder_path_ = std::move(folder);
        }
        return open_.get();
    }

  private:
    FileSystem& files_;
    std::string folder_path_;
    std::unique_ptr<OpenFolder> open_;
};

}  // namespace

void discard_set_file(FileSystem& files, Desktop& desktop, const std::string& path, bool proven) {
    if (!may_be_discarded(files.entry_kind(path))) {
        return;
    }
    // A proven file is deleted outright; any other goes to the recycle bin.
    if (proven) {
        files.delete_file(path);
    } else {
        desktop.move_to_recycle_bin(path);
    }
}

std::vector<ListedFile> listed_files_of(const MergePlan& plan) {
    std::vector<ListedFile> listed;
    listed.reserve(plan.pieces.size() + plan.recovery.size());
    // Pieces 1..n come first, then recovery pieces 1..m, each with matched left empty.
    for (std::size_t n = 1; n <= plan.pieces.size(); ++n) {
        listed.push_back({{SetSlot::Kind::piece, static_cast<std::int64_t>(n)}, {}});
    }
    for (std::size_t i = 1; i <= plan.recovery.size(); ++i) {
        listed.push_back({{SetSlot::Kind::recovery, static_cast<std::int64_t>(i)}, {}});
    }
    return listed;
}

std::string listed_path(const MergePlan& plan, const ListedFile& file) {
    // Slot number 1 maps to index 0.
    const auto index = static_cast<std::size_t>(file.slot.number - 1);
    return file.slot.kind == SetSlot::Kind::piece ? plan.pieces.path(index)
                                                  : plan.recovery[index].path;
}

std::optional<FileCheck> listed_record(const MergePlan& plan, const ListedFile& file) {
    const auto index = static_cast<std::size_t>(file.slot.number - 1);
    if (file.slot.kind == SetSlot::Kind::piece) {
        return plan.pieces.expected(index);
    }
    return FileCheck(plan.recovery[index]);
}

void remove_set(const MergePlan& plan, std::vector<ListedFile>& listed, FileSystem& files,
                Desktop& desktop, Prompter& prompter) {
    const SetSlots slots(plan.target, plan.numbered_digits);
    const std::optional<FileIdentity> target = files.identity(plan.target);
    ListedFolders folders(files);
    for (ListedFile& file : listed) {
        const std::string path = listed_path(plan, file);
        // An empty path, the target and the manifest path are never opened or looked at here.
        OpenFolder* const folder =
            path.empty() || path == plan.target || path == plan.manifest_path
                ? nullptr
                : folders.folder_of(path);
        const std::string name = file_name_of(path);
        // One look: whether it is there, what it is, and whether it is the target.
        const FolderEntry entry = folder ? folder->look(name) : FolderEntry{};
        // A link is tested against the target with same_file; any other kind by the identity from
        // the single look. Either way the rebuilt file is skipped.
        if (entry.kind == EntryKind::none || entry.kind == EntryKind::unknown ||
            (entry.kind == EntryKind::link ? files.same_file(path, plan.target)
                                           : target && entry.identity == *target)) {
            continue;
        }
        if (!slots.bears_name_of(path, file.slot)) {
            prompter.tell(messages::not_of_set_head + path + messages::not_of_set_tail);
            continue;
        }
        if (!may_be_discarded(entry.kind)) {
            continue;
        }
        // Without check data there is no record, so every file bearing its slot's name goes to the
        // trash.
        const std::optional<FileCheck> record = plan.check ? listed_record(plan, file)
                                                           : std::nullopt;
        // A match learnt earlier in the run is reused; only files not yet checked are hashed now.
        if (record && !file.matched) {
            file.matched = check_file(files, {path, record->size, record->hash}) ==
                           PieceState::intact;
        }
        if (record && *file.matched) {
            // Removes the file by its name inside the folder that was looked at, not by a fresh
            // path lookup.
            folder->remove(name);
        } else {
            desktop.move_to_recycle_bin(path);
        }
    }
    // The manifest is skipped when it is the target. Otherwise it is deleted when check data
    // exists, and trashed when it doesn't.
    if (!(plan.manifest_path == plan.target || files.same_file(plan.manifest_path, plan.target))) {
        discard_set_file(files, desktop, plan.manifest_path, plan.check.has_value());
    }
}

}  // namespace sundrel
