/*
 * Splits "/"-separated paths into directory, file name, base name and extension, stepping by
 * character_length so a multi-byte character is passed over whole; base_name_of and directory_of
 * cut with text_left after subtracting lengths measured by text_length.
 */
#include "foundation/path_parts.h"

#include "foundation/text_ops.h"

namespace sundrel {

std::string ensure_trailing_backslash(std::string_view path) {
    std::string result(path);
    if (result.empty() || result.back() != '/') {
        result += '/';
    }
    return result;
}

std::string file_name_of(std::string_view path) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < path.size(); i += character_length(path, i)) {
        // For "a/b/" the last "/" is the final character and is skipped, so the name is "b/".
        if (path[i] == '/' && i + 1 < path.size() && path[i + 1] != '/') {
            start = i + 1;
        }
    }
    return std::string(path.substr(start));
}

std::string extension_of(std::string_view path) {
    std::size_t dot = std::string_view::npos;
    for (std::size_t i = 0; i < path.size(); i += character_length(path, i)) {
        // A full stop in a directory or before a blank is forgotten: "v1.2/readme" has no
        // extension.
        if (path[i] == '/' || path[i] == ' ') {
            dot = std::string_view::npos;
        } else if (path[i] == '.') {
            dot = i;
        }
    }
    return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot));
}

std::string base_name_of(std::string_view path) {
    const std::string name = file_name_of(path);
    // The extension of the whole path equals that of its name, since a "/" resets it:
    // "dir/x.tar.gz" gives "x.tar".
    return text_left(name, text_length(name) - text_length(extension_of(path)));
}

std::string directory_of(std::string_view path) {
    return text_left(path, text_length(path) - text_length(file_name_of(path)));
}

}  // namespace sundrel
