#pragma once

#include <string>

#include "engine/base/file_system.h"
#include "engine/base/progress_meter.h"
#include "engine/manifest/check_data.h"
#include "engine/password/password_stream.h"

namespace sundrel {

// Whether the file at `path` is the plain file of a password split: the size `whole`
// records and its keyed hash under `key`.
bool keyed_file_matches(FileSystem& files, ProgressMeter& meter, const std::string& path,
                        const FileCheck& whole, const PasswordKey& key);

}  // namespace sundrel
