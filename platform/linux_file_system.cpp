#include "platform/linux_file_system.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/file_replace.h"
#include "platform/linux_input_file.h"
#include "platform/linux_output_file.h"
#include "platform/linux_scratch_file.h"
#include "platform/posix_calls.h"
#include "platform/staging_name.h"

#include "engine/base/file_error.h"

namespace sundrel {

namespace {

// A new empty file beside `target` with the given permission bits; null on failure.
std::unique_ptr<LinuxOutputFile> create_temporary_beside(const std::string& target, mode_t mode) {
    if (target.empty()) {
        return nullptr;
    }
    std::string path;
    const int fd = create_staging_file(target, mode, path);
    if (fd < 0) {
        note_errno();
        return nullptr;
    }
    return std::make_unique<LinuxOutputFile>(fd, std::move(path));
}

// syncfs() on a descriptor opened before the writes: it reports a write back error
// the file system met since then (Linux 5.8 on), whichever file it hit.
class FileSystemSync : public DurabilityPass {
  public:
    explicit FileSystemSync(int fd) : fd_(fd) {}
    ~FileSystemSync() override { ::close(fd_); }
    FileSystemSync(const FileSystemSync&) = delete;
    FileSystemSync& operator=(const FileSystemSync&) = delete;

    bool sync() override {
        if (::syncfs(fd_) != 0) {
            note_errno();
            return false;
        }
        return true;
    }

  private:
    const int fd_;
};

std::optional<struct stat> stat_of(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return info;
}

// The result replaces the target: it keeps an existing file's permissions, so a
// private file doesn't become readable by all; otherwise it takes the given ones.
mode_t replacement_mode(const std::string& target, std::uint32_t permissions) {
    const auto existing = stat_of(target);
    return existing && S_ISREG(existing->st_mode) ? (existing->st_mode & 0777)
                                                  : static_cast<mode_t>(permissions & 0777) &
                                                        ~static_cast<mode_t>(file_creation_mask());
}

}  // namespace

std::unique_ptr<InputFile> LinuxFileSystem::open_read(const std::string& path) {
    return LinuxInputFile::open(path);
}

std::unique_ptr<OutputFile> LinuxFileSystem::create(const std::string& path,
                                                    std::uint32_t permissions) {
    if (path.empty()) {
        return nullptr;
    }
    const mode_t mode = static_cast<mode_t>(permissions & 0777);
    // A new file, the common case (a split's pieces): it is regular, and the kernel
    // applies the umask, so it needs no look at the mask, the file or its flags.
    if (const int created = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        created >= 0) {
        return std::make_unique<LinuxOutputFile>(created, path);
    }
    if (errno != EEXIST) {
        note_errno();
        return nullptr;
    }
    // Non-blocking so a FIFO without a reader fails instead of hanging the program.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, mode);
    if (fd < 0) {
        note_errno();
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    // A file that was there keeps its old bits through O_CREAT; it gets the new ones,
    // where we may change them, so a private source's pieces don't become readable.
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const mode_t wanted = mode & ~static_cast<mode_t>(file_creation_mask());
        if ((info.st_mode & 0777) != wanted) {
            ::fchmod(fd, wanted);
        }
    }
    return std::make_unique<LinuxOutputFile>(fd, path);
}

std::unique_ptr<DurabilityPass> LinuxFileSystem::durability_pass(const std::string& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    return std::make_unique<FileSystemSync>(fd);
}

std::unique_ptr<OutputFile> LinuxFileSystem::create_beside(const std::string& target,
                                                           std::uint32_t permissions) {
    return create_temporary_beside(target, replacement_mode(target, permissions));
}

std::unique_ptr<StagedFile> LinuxFileSystem::stage(const std::string& target,
                                                   std::uint32_t permissions) {
    return stage_file(target, replacement_mode(target, permissions), unnamed_);
}

void LinuxFileSystem::remove_stale_staging(const std::string& target) {
    remove_staging_leftovers(target);
}

bool LinuxFileSystem::replace(const std::string& temporary, const std::string& target) {
    if (temporary.empty() || target.empty()) {
        return false;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        note_errno();
        return false;
    }
    return posix::sync_directory_of(target);
}

bool LinuxFileSystem::replaceable(const std::string& path) {
    struct stat entry {};
    if (path.empty() || ::lstat(path.c_str(), &entry) != 0) {
        return false;
    }
    if (const auto target = stat_of(path); target && S_ISDIR(target->st_mode)) {
        return false;
    }
    const std::string directory = posix::parent_directory(path);
    if (::access(directory.c_str(), W_OK | X_OK) != 0) {
        return false;
    }
    // In a sticky directory (like /tmp) only the owners may remove an entry.
    const auto folder = stat_of(directory);
    if (!folder) {
        return false;
    }
    const uid_t user = ::geteuid();
    return (folder->st_mode & S_ISVTX) == 0 || user == 0 || entry.st_uid == user ||
           folder->st_uid == user;
}

bool LinuxFileSystem::delete_file(const std::string& path) {
    struct stat entry {};
    if (path.empty() || ::lstat(path.c_str(), &entry) != 0 || S_ISDIR(entry.st_mode)) {
        return false;
    }
    return ::unlink(path.c_str()) == 0;
}

namespace {

EntryKind kind_of_mode(mode_t mode) {
    if (S_ISREG(mode)) {
        return EntryKind::regular;
    }
    if (S_ISLNK(mode)) {
        return EntryKind::link;
    }
    return S_ISDIR(mode) ? EntryKind::folder : EntryKind::special;
}

// One fstatat and one unlinkat a name, on the folder's descriptor: a set of many
// thousand pieces goes without a walk of the folder's path for each.
class LinuxOpenFolder : public OpenFolder {
  public:
    explicit LinuxOpenFolder(int fd) : fd_(fd) {}
    ~LinuxOpenFolder() override { ::close(fd_); }
    LinuxOpenFolder(const LinuxOpenFolder&) = delete;
    LinuxOpenFolder& operator=(const LinuxOpenFolder&) = delete;

    FolderEntry look(const std::string& name) override {
        struct stat info {};
        if (!single_name(name)) {
            return {};
        }
        if (::fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) {
                return {};
            }
            note_errno();
            return {EntryKind::unknown, {}};
        }
        return {kind_of_mode(info.st_mode), {static_cast<std::uint64_t>(info.st_dev),
                                             static_cast<std::uint64_t>(info.st_ino)}};
    }
    bool remove(const std::string& name) override {
        // Without AT_REMOVEDIR a folder is never removed.
        if (!single_name(name) || ::unlinkat(fd_, name.c_str(), 0) != 0) {
            note_errno();
            return false;
        }
        return true;
    }

  private:
    static bool single_name(const std::string& name) {
        return !name.empty() && name != "." && name != ".." &&
               name.find('/') == std::string::npos;
    }
    const int fd_;
};

}  // namespace

std::unique_ptr<OpenFolder> LinuxFileSystem::open_folder(const std::string& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        note_errno();
        return nullptr;
    }
    return std::make_unique<LinuxOpenFolder>(fd);
}

bool LinuxFileSystem::copy_file(const std::string& from, const std::string& to) {
    return copy_file_watched(from, to, {});
}

bool LinuxFileSystem::copy_file_watched(const std::string& from, const std::string& to,
                                        const CopyWatch& watch) {
    if (to.empty() || same_file(from, to)) {
        return false;
    }
    const auto in = LinuxInputFile::open(from);
    if (!in) {
        return false;
    }
    // Copied beside the target and renamed over it, so a failed copy leaves the old
    // target whole.
    const mode_t mode =
        static_cast<mode_t>(in->permissions() & 0777) & ~static_cast<mode_t>(file_creation_mask());
    auto out = create_temporary_beside(to, mode);
    if (!out) {
        return false;
    }
    // Watched copies go in stretches, so that progress is told and a stop is heard.
    constexpr std::int64_t stretch = std::int64_t{8} << 20;
    const std::int64_t size = in->size();
    bool copied = true;
    for (std::int64_t offset = 0; copied && offset < size;) {
        const std::int64_t length = watch ? std::min(stretch, size - offset) : size - offset;
        copied = out->copy_from(*in, offset, length) == CopyResult::copied;
        offset += length;
        copied = copied && (!watch || watch(offset));
    }
    copied = copied && out->finish(false) && ::rename(out->path().c_str(), to.c_str()) == 0;
    if (!copied) {
        ::unlink(out->path().c_str());
    }
    return copied;
}

bool LinuxFileSystem::rename_file(const std::string& from, const std::string& to) {
    return posix::rename_without_replacing(from, to);
}

bool LinuxFileSystem::same_file(const std::string& a, const std::string& b) {
    const auto first = identity(a);
    return first && first == identity(b);
}

std::optional<FileIdentity> LinuxFileSystem::identity(const std::string& path) {
    const auto info = stat_of(path);
    if (!info) {
        return std::nullopt;
    }
    return FileIdentity{static_cast<std::uint64_t>(info->st_dev),
                        static_cast<std::uint64_t>(info->st_ino)};
}

EntryKind LinuxFileSystem::entry_kind(const std::string& path) {
    struct stat info {};
    if (path.empty()) {
        return EntryKind::none;
    }
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) {
            return EntryKind::none;
        }
        note_errno();
        return EntryKind::unknown;
    }
    return kind_of_mode(info.st_mode);
}

std::string LinuxFileSystem::real_folder(const std::string& folder) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(folder.c_str(), nullptr),
                                                     &std::free);
    if (!real) {
        // A folder that isn't there is an answer, not a failure.
        if (errno != ENOENT) {
            note_errno();
        }
        return {};
    }
    std::string result(real.get());
    if (result.empty() || result.back() != '/') {
        result += '/';
    }
    return result;
}

std::optional<FolderSpace> LinuxFileSystem::folder_space(const std::string& folder) {
    const auto status = stat_of(folder);
    struct statvfs room {};
    if (!status || !S_ISDIR(status->st_mode) || statvfs(folder.c_str(), &room) != 0) {
        return std::nullopt;
    }
    // f_bavail: what is left to a user without root's reserve.
    const auto free_bytes = static_cast<unsigned long long>(room.f_bavail) *
                            static_cast<unsigned long long>(room.f_frsize);
    return FolderSpace{static_cast<std::uint64_t>(status->st_dev),
                       static_cast<std::int64_t>(std::min<unsigned long long>(
                           free_bytes, static_cast<unsigned long long>(INT64_MAX)))};
}

// Unnamed files only: a named scratch file would be one more file to leave behind.
std::unique_ptr<ScratchFile> LinuxFileSystem::scratch(const std::string& folder) {
    return unnamed_ == UnnamedFiles::never ? nullptr : open_scratch(folder);
}

std::unordered_set<std::string> LinuxFileSystem::folder_names(const std::string& folder) {
    std::unordered_set<std::string> names;
    DIR* directory = ::opendir(folder.empty() ? "." : folder.c_str());
    if (directory == nullptr) {
        note_errno();
        return names;
    }
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.insert(name);
        }
    }
    ::closedir(directory);
    return names;
}

}  // namespace sundrel
