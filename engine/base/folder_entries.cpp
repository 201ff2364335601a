/*
 * Reads every name in a folder in one pass with opendir and readdir.
 */
#include "engine/base/folder_entries.h"

#include <dirent.h>

namespace sundrel {

std::unordered_set<std::string> folder_entries(const std::string& folder) {
    std::unordered_set<std::string> names;
    // An empty folder string means the working folder. A folder that can't be opened gives the
    // same empty set as an empty folder.
    DIR* directory = opendir(folder.empty() ? "." : folder.c_str());
    if (directory == nullptr) {
        return names;
    }
    while (const dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        // The entries for the folder itself and its parent are not names of files.
        if (name != "." && name != "..") {
            names.insert(name);
        }
    }
    closedir(directory);
    return names;
}

}  // namespace sundrel
