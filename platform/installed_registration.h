#pragma once

#include <string>

namespace sundrel {

// True when an installation already makes the program the opener of "*.<word>" files:
// the program lies in PREFIX/<folder> (PREFIX/bin when installed), PREFIX/share is one
// of the desktop's system data folders ($XDG_DATA_DIRS, by default /usr/local/share and
// /usr/share), and it holds the desktop entry and the MIME package.
bool installation_covers(const std::string& word, const std::string& program_path);

// At every start. A copy that an installation covers writes nothing for its user; only
// when the user's data folder holds the entry of another copy of the program (one run
// from a build folder), which would hide the installed one, is that registration
// removed. Any other copy registers itself (register_file_type).
void refresh_file_type_registration(const std::string& word, const std::string& program_path);

}  // namespace sundrel
