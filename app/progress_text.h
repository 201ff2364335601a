#pragma once

#include <string>

#include "engine/base/progress.h"

namespace sundrel {

// What the window says a command is doing: the step, and the piece when there is one,
// e.g. "正在写入第 3/8 个文件…", "正在校验…".
std::string progress_step_text(const ProgressReport& progress);

}  // namespace sundrel
