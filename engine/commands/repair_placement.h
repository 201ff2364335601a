#pragma once

#include <string>
#include <vector>

#include "engine/base/file_system.h"
#include "engine/commands/merge_plan.h"
#include "engine/recovery/recovery_set.h"

namespace sundrel {

// Where a repair may write each lost file of a set. Only a path of the slot's own name
// is written, in the manifest's folder or in a folder holding an intact file of the
// set; any other recorded place gives way to the slot's name beside the manifest. The
// path must then be free or hold a regular file that failed its check, and be none of
// the target, the manifest or another file of the set.
struct RepairPlacement {
    struct Moved {
        int fragment = 0;
        std::string recorded;  // where the manifest put it
    };
    std::vector<Moved> moved;  // written elsewhere than recorded
    // The first lost file that has nowhere it may be written (empty when every one has).
    std::string refused_path;
    // Lost files already intact under their slot's name beside the manifest: nothing to do.
    std::vector<int> found;

    bool ok() const { return refused_path.empty(); }
};

// Sets the path of every lost fragment of `set` to where the repair writes it.
RepairPlacement place_repairs(const MergePlan& plan, RecoverySet& set, RecoveryCheck& check,
                              FileSystem& files);

}  // namespace sundrel
