// Reading profile files from disk and replacing them atomically.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <exception>
#include <fstream>
#include <utility>

#include "foundation/file_replace.h"
#include "foundation/profile_file.h"

namespace sundrel {

namespace {

// The longest text the profile layer hands out, the default included.
constexpr std::size_t longest_result = 10239;

// The content of a regular file; `error` is 0 on success, else the errno of the failure
// (EISDIR for something that isn't a regular file).
struct Content {
    std::string bytes;
    int error = 0;
};

// Opened without waiting (a FIFO without a writer would block the open for ever) and
// checked on the open descriptor, so what is read is the regular file that was checked.
// The buffer is sized once from the file's size: reading costs the file's size.
Content read_content(const std::string& path, std::uint64_t longest) {
    Content content;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        content.error = errno;
        return content;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        content.error = errno;
    } else if (!S_ISREG(info.st_mode)) {
        content.error = EISDIR;
    } else if (static_cast<std::uint64_t>(info.st_size) > longest) {
        content.error = EFBIG;
    }
    try {
        if (content.error == 0) {
            content.bytes.reserve(static_cast<std::size_t>(info.st_size));
        }
    } catch (const std::exception&) {
        content.error = ENOMEM;
    }
    if (content.error != 0) {
        close(fd);
        return content;
    }
    char buffer[65536];
    while (true) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            content.error = errno;
            break;
        }
        if (got == 0) {
            break;
        }
        try {
            content.bytes.append(buffer, static_cast<std::size_t>(got));
        } catch (const std::exception&) {
            content.error = ENOMEM;
            break;
        }
    }
    close(fd);
    return content;
}

bool holds_line_break(std::string_view text) {
    return text.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos;
}

}  // namespace

ProfileFile ProfileFile::load(const std::string& path, std::uint64_t longest) {
    Content content = read_content(path, longest);
    if (content.error != 0) {
        return ProfileFile{};
    }
    ProfileFile profile;
    profile.exists_ = true;
    profile.text_ = std::move(content.bytes);
    return profile;
}

std::string profile_read(const std::string& path, std::string_view section, std::string_view key,
                         std::string_view default_value) {
    const std::string_view file = drop_leading_controls(path);
    section = drop_leading_controls(section);
    key = drop_leading_controls(key);
    if (file.empty() || section.empty() || key.empty()) {
        return {};
    }
    const auto raw = ProfileFile::load(std::string(file)).raw_value(section, key);
    if (!raw) {
        return std::string(default_value.substr(0, longest_result));
    }
    return profile_value(*raw);
}

bool profile_write(const std::string& path, std::string_view section, std::string_view key,
                   std::string_view value) {
    std::string file(drop_leading_controls(path));
    section = drop_leading_controls(section);
    key = drop_leading_controls(key);
    if (file.empty() || section.empty() || key.empty()) {
        return false;
    }
    // What the file couldn't give back as written is refused: a line break or zero
    // byte anywhere, an "=" in the key, a key that would read as a section header.
    if (holds_line_break(section) || holds_line_break(key) || holds_line_break(value) ||
        key.find('=') != std::string_view::npos || key.front() == '[') {
        return false;
    }

    // A link is followed, so the file it leads to is replaced and the link stays.
    struct stat link_info {};
    if (lstat(file.c_str(), &link_info) == 0 && S_ISLNK(link_info.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(file.c_str(), resolved) == nullptr) {
            return false;
        }
        file = resolved;
    }

    const Content content = read_content(file, std::uint64_t{1} << 62);
    mode_t mode = 0;
    ProfileFile profile;
    if (content.error == ENOENT) {
        mode = 0666 & ~file_creation_mask();
    } else if (content.error != 0) {
        // Rewriting a file that couldn't be read would lose what it holds.
        return false;
    } else {
        struct stat info {};
        if (stat(file.c_str(), &info) != 0 || access(file.c_str(), W_OK) != 0) {
            return false;
        }
        mode = info.st_mode & 07777;
        profile = ProfileFile::parse(content.bytes);
    }
    profile.set(section, key, value);
    return replace_file_contents(file, profile.serialise(), mode);
}

// Names and paths lose their leading control characters and blanks, as the profile
// functions of the window system did.
std::string_view drop_leading_controls(std::string_view text) {
    while (!text.empty() && text.front() >= 0x01 && text.front() <= 0x20) {
        text.remove_prefix(1);
    }
    return text;
}

}  // namespace sundrel
