#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/desktop.h"
#include "engine/base/file_system.h"
#include "engine/base/prompter.h"

namespace sundrel {

class MainWindow;

// The manifest to merge at start: the only argument, when its lower-cased extension is
// ".qorvani", made absolute against the folder the program was started from.
std::optional<std::string> manifest_argument(const std::vector<std::string>& arguments,
                                             const std::string& start_directory);

// Runs once the window exists, before it is shown: registers the file type, restores the
// settings, sizes the information panel and merges a manifest given as the only
// argument, with a progress dialog in place of the window. True when the program has
// ended there (the window is then never shown).
bool start_up(MainWindow& window, const std::vector<std::string>& arguments,
              const std::string& start_directory, const std::function<void()>& register_file_type);

// Refuses a second instance: tells the user and ends the program. True when this is the
// only one. `acquire` is false only when another instance holds the lock.
bool check_single_instance(const std::function<bool()>& acquire, Prompter& prompter,
                           Desktop& desktop);

// What the program is made of on this desktop.
struct ProgramParts {
    Prompter& prompter;
    FileSystem& files;
    Desktop& desktop;
    std::string settings_path;
    std::vector<std::string> arguments;  // after the program's name
    std::string start_directory;
    std::function<void()> register_file_type;
    std::function<bool()> acquire_single_instance;
    std::function<void()> release_single_instance;
};

// From start-up to the end of the program; needs the application object. The exit code.
int run_window_program(ProgramParts& parts);

}  // namespace sundrel
