#include "platform/linux_input_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix_calls.h"

#include "engine/base/file_error.h"

namespace sundrel {

std::unique_ptr<LinuxInputFile> LinuxInputFile::open(const std::string& path) {
    if (path.empty()) {
        return nullptr;
    }
    // Non-blocking so a FIFO can't hang the open; it is refused below anyway.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        note_errno();
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    // Every reader here goes front to back: a larger read-ahead keeps the disk busy.
    // Only a hint; a refusal changes nothing.
    static_cast<void>(::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL));
    return std::unique_ptr<LinuxInputFile>(new LinuxInputFile(
        fd, static_cast<std::int64_t>(info.st_size), static_cast<unsigned>(info.st_mode & 07777)));
}

LinuxInputFile::~LinuxInputFile() {
    ::close(fd_);
}

bool LinuxInputFile::read_at(std::int64_t offset, std::span<std::uint8_t> out) {
    errno = 0;
    if (!posix::read_all_at(fd_, offset, out.data(), out.size())) {
        // A short read leaves errno alone: the file ended, which has no system reason.
        note_errno();
        return false;
    }
    return true;
}

}  // namespace sundrel
