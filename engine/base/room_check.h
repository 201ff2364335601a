#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/base/file_system.h"

namespace sundrel {

// What a command is about to write into one folder, in bytes.
struct PlannedWrite {
    std::string folder;
    std::int64_t bytes = 0;
};

// Adds the planned writes up per filesystem and compares each sum with the room left
// there. Gives the refusal for the first filesystem that is short, naming the folder of
// its first write; empty when everything fits. A folder whose room can't be looked at
// (it doesn't exist yet, say) is left to the write itself.
std::string room_shortage(FileSystem& files, std::span<const PlannedWrite> writes);

}  // namespace sundrel
