/*
 * Makes a path absolute by prefixing the current directory, then rebuilds it part by part,
 * dropping empty and "." parts while keeping ".." as written.
 */
#include "foundation/absolute_path.h"

#include <unistd.h>

namespace sundrel {

std::string absolute_path(const std::string& path) {
    std::string joined = path;
    if (path.empty() || path[0] != '/') {
        std::string directory(4096, '\0');
        // The buffer doubles from 4096 bytes while getcwd fails; past 1 MiB the path is returned
        // unchanged.
        while (getcwd(directory.data(), directory.size()) == nullptr) {
            if (directory.size() > (1u << 20)) {
                return path;
            }
            directory.resize(directory.size() * 2);
        }
        directory.resize(directory.find('\0'));
        joined = directory + "/" + path;
    }
    std::string result;
    std::size_t start = 0;
    // The `<=` takes the part after the last slash; "/a//./b" gives "", "a", "", ".", "b" and so
    // "/a/b".
    while (start <= joined.size()) {
        std::size_t end = joined.find('/', start);
        if (end == std::string::npos) {
            end = joined.size();
        }
        const std::string part = joined.substr(start, end - start);
        if (!part.empty() && part != ".") {
            result += "/" + part;
        }
        start = end + 1;
    }
    // A trailing separator stays: it says the path is a directory.
    if (result.empty() || (joined.back() == '/' && result.back() != '/')) {
        result += "/";
    }
    return result;
}

}  // namespace sundrel
