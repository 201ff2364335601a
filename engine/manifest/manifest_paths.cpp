/*
 * Maps paths recorded in a manifest onto this system. placed_in_folder turns a Windows or relative
 * record into a path under the manifest's folder. The resolve functions then fall back to that
 * folder when the recorded place is missing. Existence and folder tests go through the
 * FileSystem's entry_kind and real_folder. PathNormaliser keeps the last folder it resolved, so a
 * run of paths in one folder costs a single real_folder call.
 */
#include "engine/manifest/manifest_paths.h"

#include "foundation/path_parts.h"

namespace sundrel {
bool is_folder(FileSystem& files, const std::string& path) {
    if (path.empty()) {
        return false;
    }
    std::string real = files.real_folder(path);
    if (real.size() > 1) {
        real.pop_back();  // the "/" real_folder ends in would fail for a file
    }
    return !real.empty() && files.entry_kind(real) == EntryKind::folder;
}

bool is_windows_path(std::string_view recorded) {
    const bool drive =
        recorded.size() >= 2 && recorded[1] == ':' &&
        ((recorded[0] >= 'A' && recorded[0] <= 'Z') || (recorded[0] >= 'a' && recorded[0] <= 'z'));
    return drive || recorded.starts_with("\\\\");
}

std::string placed_in_folder(std::string_view recorded, const std::string& folder) {
    if (is_windows_path(recorded)) {
        // With no backslash, as in "C:film.mkv", the name is what follows the drive's two
        // characters. "C:\dir\" gives an empty name and so an empty result.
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

std::string resolve_piece_path(FileSystem& files, std::string_view recorded,
                               const std::string& folder) {
    const std::string placed = placed_in_folder(recorded, folder);
    if (placed.empty() || entry_exists(files, placed)) {
        return placed;
    }
    const std::string beside = folder + file_name_of(placed);
    return entry_exists(files, beside) ? beside : placed;
}

std::string resolve_target_path(FileSystem& files, std::string_view recorded,
                                const std::string& folder) {
    const std::string placed = placed_in_folder(recorded, folder);
    const std::string name = file_name_of(placed);
    if (placed.empty() || name.empty() || name.back() == '/') {
        return {};
    }
    // When the recorded directory isn't a folder, the name lands beside the manifest:
    // "/gone/film.mkv" becomes folder + "film.mkv".
    return is_folder(files, directory_of(placed)) ? placed : folder + name;
}

bool lies_within(FileSystem& files, const std::string& path, const std::string& folder) {
    const std::string outer = files.real_folder(folder);
    const std::string inner = files.real_folder(directory_of(path));
    // This is a plain prefix test that relies on real_folder ending in "/", so "/a/bc/" does not
    // count as lying within "/a/b/".
    return !outer.empty() && !inner.empty() && inner.starts_with(outer);
}

std::string normalised_path(FileSystem& files, const std::string& path) {
    return PathNormaliser(files)(path);
}

std::string PathNormaliser::operator()(const std::string& path) {
    const std::string name = file_name_of(path);
    if (path.empty() || name == "." || name == "..") {
        return path;
    }
    std::string folder = directory_of(path);
    // The cached result is reused only while consecutive paths have the same folder text. A folder
    // that fails to resolve is cached too, as empty, and its paths come back unchanged.
    if (!known_ || folder != folder_) {
        resolved_ = files_.real_folder(folder);
        folder_ = std::move(folder);
        known_ = true;
    }
    return resolved_.empty() ? path : resolved_ + name;
}

bool entry_exists(FileSystem& files, const std::string& path) {
    const EntryKind kind = files.entry_kind(path);
    return kind != EntryKind::none && kind != EntryKind::unknown;
}

}  // namespace sundrel
