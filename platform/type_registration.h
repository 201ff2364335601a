#pragma once

#include <string>

#include "platform/desktop_files.h"

namespace sundrel {

// Makes the program the opener of "*.<word>" files for this user: a shared-MIME-info
// package declaring application/x-sundrel-<word>, a desktop entry that starts
// `program_path` with the file as its only argument, and the program's icon, all under
// $XDG_DATA_HOME (default ~/.local/share); then refreshes the MIME and desktop-entry
// caches with update-mime-database and update-desktop-database when they are on PATH.
// Each file is replaced whole. True only when every file was written; nothing is
// reported. `word` is the extension without its dot: ASCII letters, digits, "-", "_".
bool register_file_type(const std::string& word, const std::string& program_path);

// The program that the user's own desktop entry (the one register_file_type writes)
// starts, as it stands in its Exec value; empty when there is no such entry.
std::string user_registered_program();

// Removes what register_file_type wrote, where it is there, and refreshes the caches.
// True when none of it is left.
bool unregister_file_type(const std::string& word);

}  // namespace sundrel
