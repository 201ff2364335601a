/*
 * Turns a progress report into a whole percentage.
 */
#include "engine/base/progress.h"

#include <algorithm>

namespace sundrel {

int progress_percent(const ProgressReport& progress) {
    if (progress.total <= 0) {
        return -1;
    }
    // Done is clamped to between 0 and total, so 250 of 200 gives 100 and 150 of 200 gives 75.
    const std::int64_t done = std::clamp<std::int64_t>(progress.done, 0, progress.total);
    return static_cast<int>(done * 100 / progress.total);
}

}  // namespace sundrel
