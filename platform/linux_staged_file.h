#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "engine/base/file_system.h"

namespace sundrel {

// Whether staging may use unnamed files (O_TMPFILE); `never` always takes the hidden
// file beside the target that file systems without them need.
enum class UnnamedFiles { when_supported, never };

// A file written where no one sees it and given the target's name at publish():
// preferably an unnamed file in the target's directory, which a killed program leaves
// no trace of; else a hidden file beside the target (see staging_name.h) that
// remove_staging_leftovers() clears. `mode` is the new file's exact permission bits.
// Null when the directory can't take the file.
std::unique_ptr<StagedFile> stage_file(const std::string& target, mode_t mode,
                                       UnnamedFiles unnamed);

// Removes the files an interrupted staging for `target` left beside it: regular files
// with a staging name of this target that no running program holds. Nothing else.
void remove_staging_leftovers(const std::string& target);

// Marks a file as being written, for as long as `fd` stays open: a file so marked is
// never taken for a leftover.
void hold_staging_file(int fd);

// A new, empty, held file beside `target` under a staging name, with exactly `mode`;
// its descriptor, and its path in `path`. -1 on failure, leaving nothing behind.
int create_staging_file(const std::string& target, mode_t mode, std::string& path);

}  // namespace sundrel
