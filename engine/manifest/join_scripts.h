#pragma once

#include <string>

#include "engine/manifest/recipient_set.h"

namespace sundrel {

// save directory + base name + ".join.sh" / ".join.cmd": beside the pieces.
std::string join_sh_path_of(const std::string& save_directory, const std::string& source_path);
std::string join_cmd_path_of(const std::string& save_directory, const std::string& source_path);

// Scripts that join a set where this program isn't installed, run from any folder.
// Both refuse an existing target, check each piece before joining, check the joined
// file, and on any mismatch remove what they wrote and end with status 1. The set must
// have its whole-file check (plain pieces): the scripts join, they can't decipher.
//
// POSIX sh with coreutils only; without sha256sum only the sizes are checked.
std::string join_sh_text(const RecipientSet& set);
// cmd.exe: copy /b in order, hashes by certutil; CR LF lines, UTF-8 names.
std::string join_cmd_text(const RecipientSet& set);

}  // namespace sundrel
