#pragma once

#include <memory>
#include <string>

#include "engine/base/file_system.h"

namespace sundrel {

// An unnamed file (O_TMPFILE) in `folder`, readable and writable by its owner only;
// null (the reason noted) where the file system has none.
std::unique_ptr<ScratchFile> open_scratch(const std::string& folder);

}  // namespace sundrel
