#include "foundation/file_query.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <optional>

#include "foundation/local_time.h"
#include "foundation/text_ops.h"

namespace sundrel {

namespace {

bool has_wildcard(std::string_view name) {
    return name.find_first_of("*?") != std::string_view::npos;
}

// "*" matches any run of characters, "?" exactly one character; every other byte
// matches itself.
bool wildcard_match(std::string_view pattern, std::string_view name) {
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t star = std::string_view::npos;
    std::size_t resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n += character_length(name, n);
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            resume += character_length(name, resume);
            n = resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

// The path of the entry a directory search for `path` finds first, if any.
std::optional<std::string> first_match(const std::string& path) {
    if (path.empty() || path.back() == '/') {
        return std::nullopt;
    }
    const auto slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);
    // Linux names may hold "*" and "?" themselves: a file of exactly that name is the
    // file meant, never a sibling the pattern also matches.
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 || lstat(path.c_str(), &info) == 0) {
        return path;
    }
    if (!has_wildcard(pattern)) {
        return std::nullopt;
    }
    DIR* listing = opendir(directory.empty() ? "." : directory.c_str());
    if (listing == nullptr) {
        return std::nullopt;
    }
    std::optional<std::string> first;
    while (const dirent* entry = readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == ".." || !wildcard_match(pattern, name)) {
            continue;
        }
        if (!first || name < *first) {
            first = std::string(name);
        }
    }
    closedir(listing);
    if (!first) {
        return std::nullopt;
    }
    return directory + *first;
}

// The entry's own status, following a link unless it leads nowhere.
std::optional<struct stat> status_of(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 || lstat(path.c_str(), &info) == 0) {
        return info;
    }
    return std::nullopt;
}

}  // namespace

bool is_directory(const std::string& path) {
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool file_exists(const std::string& path) {
    return first_match(path).has_value();
}

std::int64_t file_size(const std::string& path) {
    const auto match = first_match(path);
    if (!match) {
        return -1;
    }
    const auto info = status_of(*match);
    if (!info) {
        return -1;
    }
    // A directory, or a link that leads nowhere, has no content of its own.
    if (S_ISDIR(info->st_mode) || S_ISLNK(info->st_mode)) {
        return 0;
    }
    return static_cast<std::int64_t>(info->st_size);
}

DateTime file_creation_time(const std::string& path) {
    const auto match = first_match(path);
    if (!match) {
        return DateTime{};
    }
    struct statx info {};
    const unsigned mask = STATX_BTIME | STATX_MTIME;
    if (statx(AT_FDCWD, match->c_str(), 0, mask, &info) != 0 &&
        statx(AT_FDCWD, match->c_str(), AT_SYMLINK_NOFOLLOW, mask, &info) != 0) {
        return DateTime{};
    }
    // Not every file system records a birth time; the last change of the content is
    // the nearest stand-in.
    const auto& moment = (info.stx_mask & STATX_BTIME) != 0 ? info.stx_btime : info.stx_mtime;
    return local_date_time(moment.tv_sec);
}

}  // namespace sundrel
