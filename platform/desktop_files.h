#pragma once

#include <string>

namespace sundrel {

// The files through which the desktop knows the program: the shared-MIME-info package
// of the manifest type and the program's desktop entry. An installation ships them
// (written at build time by share/write_desktop_files.cpp); a copy of the program run
// from anywhere else writes them for its user at start (type_registration.h). `word` is
// the manifest extension without its dot.

// The desktop entry's file name, the same for both, so that a user's own entry
// takes the place of an installed one.
inline constexpr const char* desktop_entry_file = "sundrel.desktop";

// application/x-sundrel-<word in lower case>.
std::string manifest_mime_type(const std::string& word);

// sundrel-<word in lower case>.xml, the MIME package's file name.
std::string mime_package_file(const std::string& word);

// The MIME package: the type, its names, its icon, the "*.<word>" glob matched in any
// case, and the manifest's first line as content, so that a manifest without its
// extension is still known.
std::string mime_package(const std::string& word);

// The desktop entry that opens the manifest type with `program` (a name found on PATH,
// or a full path) and the file as its only argument.
std::string desktop_entry(const std::string& word, const std::string& program);

// `argument` as one argument of a desktop entry's Exec value: quoted and escaped when
// it holds a character the entry format reserves, with "%" doubled, and then escaped
// as a string value (so a backslash ends up as four).
std::string desktop_exec_argument(const std::string& argument);

}  // namespace sundrel
