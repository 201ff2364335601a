#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "engine/base/desktop.h"
#include "engine/base/file_system.h"
#include "engine/base/progress_meter.h"
#include "engine/base/step_failure.h"
#include "engine/commands/piece_writer.h"
#include "engine/commands/split_plan.h"
#include "engine/commands/split_undo.h"
#include "engine/manifest/piece_manifest.h"
#include "engine/recovery/source_recovery.h"

namespace sundrel {

// The plain file as the manifest records it.
struct WholeFile {
    std::int64_t size = 0;
    std::string hash;
};

// What follows a split's pieces, in order: its recovery pieces (the rest of those coded
// `beside` the pieces, else all of them over the pieces as written), the files for
// recipients without this program, the pieces made durable when the source goes
// afterwards, and the manifest named: only then does the set exist. Whatever is written
// is recorded with `undo`, which commits once the manifest is named.
StepResult finish_split_files(FileSystem& files, const SplitPlan& plan, PieceWriter& writer,
                              ManifestWriter& manifest, SplitUndo& undo, ProgressMeter& meter,
                              std::uint32_t permissions, const WholeFile& whole,
                              SourceRecovery* beside = nullptr);

// The desktop's part once the set exists: the source to the trash (a file's, not a
// stream's), its folder opened when `open_folder` says so, and the after-task action.
void after_split(const SplitPlan& plan, Desktop& desktop,
                 const std::function<bool()>& open_folder);

}  // namespace sundrel
