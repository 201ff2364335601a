#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/base/desktop.h"
#include "engine/base/file_system.h"
#include "engine/base/prompter.h"
#include "engine/commands/merge_plan.h"
#include "engine/manifest/check_data.h"
#include "engine/manifest/set_slots.h"

namespace sundrel {

// A file a manifest lists for a slot, and what this run learnt of its bytes. Its path
// and record are the plan's, so a set of many pieces is not held twice.
struct ListedFile {
    SetSlot slot;
    std::optional<bool> matched;  // nothing when not checked in this run
};

// The pieces and recovery pieces of a plan, in order, nothing known of them yet.
std::vector<ListedFile> listed_files_of(const MergePlan& plan);
// The path the plan lists for the file's slot, and its record where there is check data.
std::string listed_path(const MergePlan& plan, const ListedFile& file);
std::optional<FileCheck> listed_record(const MergePlan& plan, const ListedFile& file);

// How a join lets go of a file of its set once the joined file is in place: deleted
// when `proven` the set's own, else trashed so that it can be taken back; and either
// only when it is a file or a link, for a folder or a FIFO of its name is the user's.
void discard_set_file(FileSystem& files, Desktop& desktop, const std::string& path, bool proven);

// After a merge whose file is in place: what is proven to be the set's own is deleted
// (its slot's name and, with check data, bytes that matched: checked now when this run
// didn't), a file of a slot's name that failed its check goes to the trash (every one
// of them without check data), and any other listed file stays where it is, told by
// one line. Then the manifest, deleted with check data, else trashed. The rebuilt file
// is never touched, nor anything that is not a file or a link (discard_set_file). A
// listed file is looked at once, in its folder held open, and removed there by its name.
void remove_set(const MergePlan& plan, std::vector<ListedFile>& listed, FileSystem& files,
                Desktop& desktop, Prompter& prompter);

}  // namespace sundrel
