#include "engine/manifest/manifest_paths.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <memory>

#include "foundation/path_parts.h"

namespace sundrel {
namespace {

bool is_folder(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The directory with its links resolved, ending in "/"; empty when it doesn't exist.
std::string real_folder(const std::string& folder) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(folder.c_str(), nullptr),
                                                     &std::free);
    if (!real) {
        return {};
    }
    std::string result(real.get());
    if (result.empty() || result.back() != '/') {
        result += '/';
    }
    return result;
}

}  // namespace

bool is_windows_path(std::string_view recorded) {
    const bool drive =
        recorded.size() >= 2 && recorded[1] == ':' &&
        ((recorded[0] >= 'A' && recorded[0] <= 'Z') || (recorded[0] >= 'a' && recorded[0] <= 'z'));
    return drive || recorded.starts_with("\\\\");
}

std::string placed_in_folder(std::string_view recorded, const std::string& folder) {
    if (is_windows_path(recorded)) {
        const auto backslash = recorded.rfind('\\');
        std::string_view name = backslash == std::string_view::npos
                                    ? recorded.substr(2)
                                    : recorded.substr(backslash + 1);
        return name.empty() ? std::string() : folder + std::string(name);
    }
    if (!recorded.empty() && recorded.front() != '/') {
        return folder + std::string(recorded);
    }
    return std::string(recorded);
}

std::string resolve_piece_path(std::string_view recorded, const std::string& folder) {
    const std::string placed = placed_in_folder(recorded, folder);
    if (placed.empty() || entry_exists(placed)) {
        return placed;
    }
    const std::string beside = folder + file_name_of(placed);
    return entry_exists(beside) ? beside : placed;
}

std::string resolve_target_path(std::string_view recorded, const std::string& folder) {
    const std::string placed = placed_in_folder(recorded, folder);
    const std::string name = file_name_of(placed);
    if (placed.empty() || name.empty() || name.back() == '/') {
        return {};
    }
    return is_folder(directory_of(placed)) ? placed : folder + name;
}

bool lies_within(const std::string& path, const std::string& folder) {
    const std::string outer = real_folder(folder);
    const std::string inner = real_folder(directory_of(path));
    return !outer.empty() && !inner.empty() && inner.starts_with(outer);
}

std::string normalised_path(const std::string& path) {
    const std::string name = file_name_of(path);
    if (path.empty() || name == "." || name == "..") {
        return path;
    }
    const std::string folder = real_folder(directory_of(path));
    return folder.empty() ? path : folder + name;
}

bool entry_exists(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::lstat(path.c_str(), &info) == 0;
}

}  // namespace sundrel
