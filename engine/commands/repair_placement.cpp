/*
 * Decides where each lost fragment of a recovery set is rewritten, and stores that path in the
 * set. It first gathers the folders proven to hold the set: the plan's folder, plus the folder of
 * each intact fragment that bears its slot's name. A lost fragment keeps its recorded path only
 * when that path bears the slot's name and lies in one of those folders; otherwise it takes the
 * slot's name in the plan's folder. A regular file already there that passes its check is adopted
 * as found. A clashing path stops the whole placement.
 */
#include "engine/commands/repair_placement.h"

#include <algorithm>

#include "engine/manifest/manifest_paths.h"
#include "engine/manifest/naming.h"
#include "engine/manifest/set_slots.h"
#include "foundation/path_parts.h"

namespace sundrel {
namespace {

// Fragment indices cover the pieces first, then the recovery pieces: with 3 pieces, index 4 is
// recovery[1].
FileCheckEntry& fragment_at(RecoverySet& set, int index) {
    const auto i = static_cast<std::size_t>(index);
    return i < set.pieces.size() ? set.pieces[i] : set.recovery[i - set.pieces.size()];
}

// Slot numbers start at 1. With 3 pieces, index 2 is piece 3 and index 3 is recovery 1.
SetSlot slot_of_fragment(const RecoverySet& set, int index) {
    const auto k = static_cast<int>(set.pieces.size());
    return index < k ? SetSlot{SetSlot::Kind::piece, index + 1}
                     : SetSlot{SetSlot::Kind::recovery, index - k + 1};
}

enum class Entry { absent, regular, other };

// Looked at without following a link and without opening anything.
Entry entry_at(FileSystem& files, const std::string& path) {
    // Links, folders and any other kind count as other, which refuses the path below.
    switch (files.entry_kind(path)) {
        case EntryKind::none:
            return Entry::absent;
        case EntryKind::regular:
            return Entry::regular;
        default:
            return Entry::other;
    }
}

}  // namespace

RepairPlacement place_repairs(const MergePlan& plan, RecoverySet& set, RecoveryCheck& check,
                              FileSystem& files) {
    RepairPlacement placement;
    const SetSlots slots(plan.target, plan.numbered_digits);
    // Folders the set is proven to live in: a file there bears its slot's name and
    // matched its record (a matching file of another name is not the set's).
    std::vector<std::string> folders{plan.folder};
    for (const int index : check.intact_fragments()) {
        const std::string& path = set.fragment(index).path;
        if (slots.bears_name_of(path, slot_of_fragment(set, index))) {
            folders.push_back(directory_of(path));
        }
    }
    // Equal strings are taken as the same file without asking the file system; otherwise same_file
    // catches two names for one file.
    const auto same = [&files](const std::string& a, const std::string& b) {
        return a == b || files.same_file(a, b);
    };
    const std::vector<int> lost = check.lost_fragments();
    for (const int index : lost) {
        FileCheckEntry& entry = fragment_at(set, index);
        const SetSlot slot = slot_of_fragment(set, index);
        const std::string recorded = entry.path;
        const bool in_place =
            slots.bears_name_of(recorded, slot) &&
            std::find(folders.begin(), folders.end(), directory_of(recorded)) != folders.end();
        std::string path = in_place ? recorded : slots.path_in(plan.folder, slot);
        bool refused = same(path, plan.target) || same(path, plan.manifest_path);
        // The loop stops at the first clash. It skips the fragment's own index, so a recorded path
        // does not refuse itself.
        for (int other = 0; other < set.fragment_count() && !refused; ++other) {
            refused = other != index && same(path, set.fragment(other).path);
        }
        const Entry there = entry_at(files, path);
        // A regular file at the recorded path itself is not checked again here: it was already
        // found lost, so it is overwritten.
        if (!refused && there == Entry::regular && path != recorded) {
            // Beside the manifest under the slot's name: checked now, like a recorded one.
            if (check_file(files, {path, entry.size, entry.hash}) == PieceState::intact) {
                entry.path = path;
                placement.found.push_back(index);
                continue;
            }
        }
        // A regular file that failed its check falls through and is overwritten; a refusal returns
        // at once, and any later lost fragment is left unplaced.
        if (refused || there == Entry::other) {
            placement.refused_path = path;
            return placement;
        }
        // Only fragments written somewhere other than their recorded path are reported as moved.
        if (path != recorded) {
            placement.moved.push_back({index, recorded});
        }
        entry.path = path;
    }
    // A file found intact beside the manifest needs no rebuilding.
    for (const int index : placement.found) {
        // Maps indices as fragment_at does, but over the check's states. This runs only when no
        // refusal returned early, so a refused placement leaves the check's states unchanged.
        const auto i = static_cast<std::size_t>(index);
        (i < check.pieces.size() ? check.pieces[i] : check.recovery[i - check.pieces.size()]) =
            PieceState::intact;
    }
    return placement;
}

}  // namespace sundrel
