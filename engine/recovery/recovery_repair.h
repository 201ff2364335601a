#pragma once

#include <string>
#include <vector>

#include "engine/base/file_system.h"
#include "engine/base/progress_meter.h"
#include "engine/recovery/recovery_set.h"
#include "engine/recovery/recovery_stripes.h"

namespace sundrel {

struct RepairResult {
    enum class Failure {
        none,
        not_repairable,  // too few intact files; nothing was touched
        read,            // an intact file could not be read
        write,           // a rebuilt file could not be written or put in place
        check,           // a rebuilt file does not match its recorded size and hash
        cancelled,
        no_room  // the rebuilt files would not fit; nothing was touched
    };
    Failure failure = Failure::none;
    // For not_repairable the first lost piece (else the first lost recovery piece); for
    // the others the file concerned.
    std::string failed_path;
    // For no_room the refusal, naming the folder.
    std::string refusal;
    // Fragment indices (see RecoverySet) of the files rewritten and put in place.
    std::vector<int> repaired;

    bool ok() const { return failure == Failure::none; }
};

// Rewrites every lost piece and recovery piece of `set` in place from the intact ones,
// in one pass of stripes within the recovery memory budget. Each is staged
// (FileSystem::stage) with the permissions of an intact piece and put in place only
// when its bytes hash as recorded, replacing nothing but a regular file (anything else
// at its path fails the repair before a byte is written); afterwards each is checked
// again from disk. A set
// that is not repairable is left untouched, and nothing is put in place unless every
// rebuilt file matched. `check` must be the check of `set`. Progress: step recovering,
// done / total in bytes of one fragment.
RepairResult repair_recovery_set(FileSystem& files, const RecoverySet& set,
                                 const RecoveryCheck& check, ProgressMeter& meter,
                                 std::int64_t memory_budget = recovery_memory_budget);

}  // namespace sundrel
