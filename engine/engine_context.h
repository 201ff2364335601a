#pragma once

#include "engine/app_options.h"
#include "engine/desktop.h"
#include "engine/file_system.h"
#include "engine/progress.h"
#include "engine/prompter.h"
#include "engine/source_backup.h"

namespace sundrel {

// What a command needs of its caller: messages, files, the desktop, the options as
// they stand, and the backup of the running program.
struct EngineContext {
    Prompter& prompter;
    FileSystem& files;
    Desktop& desktop;
    const OptionSource& options;
    SourceBackup& backup;
    // Optional: where progress goes, and the flag that stops a command between blocks.
    ProgressObserver* progress = nullptr;
    const CancelToken* cancel = nullptr;
};

// Caption of nearly every message box.
inline constexpr const char* caption_notice = "提示：";

}  // namespace sundrel
