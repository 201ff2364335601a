#include "platform/linux_staged_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <utility>

#include "platform/linux_output_file.h"
#include "platform/posix_calls.h"
#include "platform/staging_name.h"

namespace sundrel {

namespace {

// "<directory>/" for names inside the target's directory.
std::string directory_prefix(const std::string& target) {
    const auto slash = target.rfind('/');
    return slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
}

// The data on disk, then the descriptor closed through the output file, so a failed
// close is seen too.
bool make_durable(LinuxOutputFile& output) {
    const int fd = output.descriptor();
    return fd >= 0 && ::fsync(fd) == 0;
}

// An unnamed file (O_TMPFILE): it has no name until publish() links it into the
// directory, so a kill at any moment before leaves nothing. Only the instant between
// linking it under a staging name and renaming that over an existing target can
// leave a name behind.
class UnnamedStagedFile : public StagedFile {
  public:
    UnnamedStagedFile(int fd, std::string target)
        : output_(fd, target), target_(std::move(target)) {
        output_.write_back_early();
    }

    OutputFile& output() override { return output_; }

    bool publish(bool replace) override {
        if (published_ || !make_durable(output_)) {
            return false;
        }
        // Named through /proc: linkat's AT_EMPTY_PATH form needs a capability users
        // lack, following the descriptor's link does not.
        const std::string self = "/proc/self/fd/" + std::to_string(output_.descriptor());
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno != EEXIST || !replace || !link_over_target(self)) {
                return false;
            }
        }
        published_ = true;
        const bool closed = output_.finish(false);
        return posix::sync_directory_of(target_) && closed;
    }

  private:
    // A link can't replace: the file gets a staging name, renamed over the target at
    // once.
    bool link_over_target(const std::string& self) {
        const std::string directory = directory_prefix(target_);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string temporary = directory + random_staging_name(target_);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) !=
                0) {
                if (errno == EEXIST) {
                    continue;
                }
                return false;
            }
            if (::rename(temporary.c_str(), target_.c_str()) != 0) {
                ::unlink(temporary.c_str());
                return false;
            }
            return true;
        }
        return false;
    }

    LinuxOutputFile output_;
    const std::string target_;
    bool published_ = false;
};

// A hidden file beside the target, renamed over it. Removed when dropped unpublished;
// a kill leaves it for remove_staging_leftovers().
class HiddenStagedFile : public StagedFile {
  public:
    HiddenStagedFile(int fd, std::string path, std::string target)
        : output_(fd, path), path_(std::move(path)), target_(std::move(target)) {
        output_.write_back_early();
    }
    ~HiddenStagedFile() override {
        if (!published_) {
            ::unlink(path_.c_str());
        }
    }
    HiddenStagedFile(const HiddenStagedFile&) = delete;
    HiddenStagedFile& operator=(const HiddenStagedFile&) = delete;

    OutputFile& output() override { return output_; }

    bool publish(bool replace) override {
        if (published_ || !make_durable(output_)) {
            return false;
        }
        const bool renamed = replace ? ::rename(path_.c_str(), target_.c_str()) == 0
                                     : posix::rename_without_replacing(path_, target_);
        if (!renamed) {
            return false;
        }
        published_ = true;
        const bool closed = output_.finish(false);
        return posix::sync_directory_of(target_) && closed;
    }

  private:
    LinuxOutputFile output_;
    const std::string path_;
    const std::string target_;
    bool published_ = false;
};

// -1 with errno set when the file system has no unnamed files or refuses one.
int open_unnamed(const std::string& target, mode_t mode) {
    // Without /proc an unnamed file could never be named.
    if (::access("/proc/self/fd", X_OK) != 0) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return ::open(posix::parent_directory(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
}

// The unnamed file's errors that mean "not here", not "not possible".
bool unnamed_unsupported(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

}  // namespace

void hold_staging_file(int fd) {
    // Advisory and released by the kernel when the program ends, however it ends.
    ::flock(fd, LOCK_EX | LOCK_NB);
}

std::unique_ptr<StagedFile> stage_file(const std::string& target, mode_t mode,
                                       UnnamedFiles unnamed) {
    if (target.empty() || target.back() == '/') {
        return nullptr;
    }
    if (unnamed == UnnamedFiles::when_supported) {
        const int fd = open_unnamed(target, mode);
        if (fd >= 0) {
            // The umask applied at creation; the bits asked for are exact.
            if (::fchmod(fd, mode) != 0) {
                ::close(fd);
                return nullptr;
            }
            hold_staging_file(fd);
            return std::make_unique<UnnamedStagedFile>(fd, target);
        }
        if (!unnamed_unsupported(errno)) {
            return nullptr;
        }
    }
    std::string path;
    const int fd = create_staging_file(target, mode, path);
    if (fd < 0) {
        return nullptr;
    }
    return std::make_unique<HiddenStagedFile>(fd, std::move(path), target);
}

int create_staging_file(const std::string& target, mode_t mode, std::string& path) {
    path = directory_prefix(target) + staging_name_template(target);
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    hold_staging_file(fd);
    if (::fchmod(fd, mode) != 0) {
        ::close(fd);
        ::unlink(path.c_str());
        return -1;
    }
    return fd;
}

void remove_staging_leftovers(const std::string& target) {
    if (target.empty() || target.back() == '/') {
        return;
    }
    const std::string directory = directory_prefix(target);
    DIR* entries = ::opendir(directory.empty() ? "." : directory.c_str());
    if (entries == nullptr) {
        return;
    }
    while (const dirent* entry = ::readdir(entries)) {
        if (!is_staging_name(entry->d_name, target)) {
            continue;
        }
        const std::string path = directory + entry->d_name;
        struct stat info {};
        // Opened only when it is a regular file: opening a device can have effects.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            continue;
        }
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // A file some running program still writes is held; its lock is gone once that
        // program ended, killed or not.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::unlink(path.c_str());
        }
        ::close(fd);
    }
    ::closedir(entries);
}

}  // namespace sundrel
