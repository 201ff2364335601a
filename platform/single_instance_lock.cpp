#include "platform/single_instance_lock.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sundrel {

namespace {

// A folder only this user can enter: the session's runtime folder, or one of our own
// under /tmp when the session has none. -1 when neither can be opened or trusted.
int open_lock_directory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative runtime folder is invalid and must be ignored.
    if (runtime != nullptr && runtime[0] == '/') {
        return open(runtime, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    const uid_t uid = getuid();
    const std::string directory = "/tmp/sundrel-" + std::to_string(uid);
    if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
        return -1;
    }
    // /tmp is shared: someone else may have planted the name first, as a link or as a
    // folder of their own.
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || info.st_uid != uid ||
        ((info.st_mode & 07777) != 0700 && fchmod(fd, 0700) != 0)) {
        close(fd);
        return -1;
    }
    return fd;
}

bool is_plain_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

SingleInstanceLock::~SingleInstanceLock() {
    release();
}

bool SingleInstanceLock::acquire(const std::string& name) {
    if (fd_ >= 0) {
        return true;
    }
    state_ = LockState::unavailable;
    if (!is_plain_name(name)) {
        return true;
    }
    const int directory = open_lock_directory();
    if (directory < 0) {
        return true;
    }
    // Close-on-exec: a program we start must not inherit the lock and keep it after we end.
    const int fd = openat(directory, name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    close(directory);
    if (fd < 0) {
        return true;
    }
    int result = 0;
    do {
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        fd_ = fd;
        state_ = LockState::held;
        return true;
    }
    const int error = errno;
    close(fd);
    if (error == EWOULDBLOCK) {
        state_ = LockState::taken_by_other;
        return false;
    }
    return true;
}

void SingleInstanceLock::release() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    state_ = LockState::not_tried;
}

}  // namespace sundrel
