#pragma once

#include <string>

namespace sundrel {

// Makes the program the opener of "*.<word>" files for this user: a shared-MIME-info
// package declaring application/x-sundrel-<word>, a desktop entry that starts
// `program_path` with the file as its only argument, and the program's icon, all under
// $XDG_DATA_HOME (default ~/.local/share); then refreshes the MIME and desktop-entry
// caches with update-mime-database and update-desktop-database when they are on PATH.
// Each file is replaced whole. True only when every file was written; nothing is
// reported. `word` is the extension without its dot: ASCII letters, digits, "-", "_".
bool register_file_type(const std::string& word, const std::string& program_path);

// `argument` as one argument of a desktop entry's Exec value: quoted and escaped when
// it holds a character the entry format reserves, with "%" doubled, and then escaped
// as a string value (so a backslash ends up as four).
std::string desktop_exec_argument(const std::string& argument);

}  // namespace sundrel
