#pragma once

#include <string>

namespace sundrel {

// Why a step over a set's files (writing pieces, recovery pieces, the manifest) stopped
// short: one shape for the step and every command that runs it, so a failure passes up
// as it is.
enum class StepFailure { none, read, write, manifest, cancelled };

struct StepResult {
    StepFailure failure = StepFailure::none;
    std::string failed_path;  // the file that could not be read or written

    bool ok() const { return failure == StepFailure::none; }
};

}  // namespace sundrel
