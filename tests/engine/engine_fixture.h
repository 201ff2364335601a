#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/base/app_options.h"
#include "engine/base/engine_context.h"
#include "engine/commands/merge_command.h"
#include "engine/commands/source_backup.h"
#include "engine/commands/split_command.h"
#include "engine/manifest/naming.h"
#include "engine/manifest/piece_manifest.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/recording_desktop.h"
#include "tests/support/scripted_prompter.h"
#include "tests/support/temp_dir.h"

namespace sundrel::testing {

// A split or merge against real files in a temporary directory, with scripted boxes
// and a desktop that only records.
class EngineTest : public ::testing::Test {
  public:
    EngineTest() : options(quiet_options()), backup(files, prompter) {}

    static AppOptions quiet_options() {
        AppOptions plain;
        plain.write_piece_paths = true;
        plain.delete_after_split = false;
        plain.backup_before_split = false;
        plain.encrypt_pieces = false;
        return plain;
    }

    EngineContext context() { return {prompter, files, desktop, options, backup}; }

    SplitRequest by_count(const std::string& source, const std::string& count) {
        SplitRequest request;
        request.source_path = source;
        request.save_directory = dir.path();
        request.mode = SplitMode::by_count;
        request.count_text = count;
        request.unit_factor = 1024;
        return request;
    }

    CommandOutcome split(SplitRequest request) { return split_file(request, context()); }

    // Saves `content` as dir/name, splits it into `count` pieces beside it (small pieces:
    // Yes; open the folder: No), removes the source and returns the manifest's path.
    std::string split_into(const std::string& name, const std::string& content,
                           const std::string& count, bool encipher = false) {
        write_file(dir.file(name), content);
        options.options().encrypt_pieces = encipher;
        ScriptedPrompter answers;
        answers.answer_always(false);
        answers.answer({true});  // small pieces, when asked
        SourceBackup unused(files, answers);
        SplitRequest request = by_count(dir.file(name), count);
        EXPECT_EQ(split_file(request, {answers, files, desktop, options, unused}),
                  CommandOutcome::completed);
        std::filesystem::remove(dir.file(name));
        options.options().encrypt_pieces = false;
        return manifest_path_of(dir.file(name));
    }
    CommandOutcome merge(const std::string& manifest) {
        return merge_from_manifest(manifest, context());
    }

    TempDir dir;
    FaultyFileSystem files;
    ScriptedPrompter prompter;
    RecordingDesktop desktop;
    FixedOptions options;
    SourceBackup backup;
};

}  // namespace sundrel::testing
