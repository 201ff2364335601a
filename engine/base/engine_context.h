#pragma once

#include "engine/base/app_options.h"
#include "engine/base/desktop.h"
#include "engine/base/file_system.h"
#include "engine/base/messages.h"
#include "engine/base/progress.h"
#include "engine/base/prompter.h"

namespace sundrel {

class SourceBackup;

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

}  // namespace sundrel
