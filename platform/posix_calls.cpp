/*
 * Thin wrappers over Linux calls, each standing alone with no shared state, that report failure as
 * false or a status and leave the reason in errno. Reads and kernel copies loop over partial
 * transfers and retry on EINTR, with each call capped at 1 GiB. The kernel copy tells a refusal
 * made before any byte moved apart from a failure, so the caller can fall back to an ordinary
 * copy. Renames that must never replace try renameat2 first, then link and unlink, then a check
 * followed by a rename.
 */
#include "platform/posix_calls.h"

#include "foundation/file_replace.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <fstream>

namespace sundrel::posix {

namespace {

// Keeps one call's transfer well below what ssize_t and the kernel accept.
constexpr std::int64_t max_transfer = std::int64_t{1} << 30;

// Caps each call at 1 GiB: 3 GiB remaining gives 1 GiB, and the loop runs three times.
std::size_t transfer_size(std::int64_t remaining) {
    return static_cast<std::size_t>(std::min(remaining, max_transfer));
}

// For file systems without hard links: a check and a rename, which may replace a
// target that appears in between; nothing better is available there.
bool rename_if_absent(const std::string& from, const std::string& to) {
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    // An lstat error other than ENOENT, such as EACCES, returns false without renaming, and errno
    // keeps that reason.
    return errno == ENOENT && ::rename(from.c_str(), to.c_str()) == 0;
}

// Where renameat2 can't refuse to replace: a new link fails on an existing target.
bool link_then_unlink(const std::string& from, const std::string& to) {
    if (::link(from.c_str(), to.c_str()) != 0) {
        // These errors from link mean the file system has no hard links, so the check-then-rename
        // path is taken.
        if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOTSUP) {
            return rename_if_absent(from, to);
        }
        return false;
    }
    if (::unlink(from.c_str()) != 0) {
        // Leave things as they were rather than with the file under two names.
        ::unlink(to.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool read_all_at(int fd, std::int64_t offset, std::uint8_t* data, std::size_t size) {
    if (offset < 0) {
        errno = EINVAL;
        return false;
    }
    while (size > 0) {
        // The offset moves forward by the bytes read, so the next pread continues where this one
        // stopped; EINTR repeats the same request.
        const ssize_t got = ::pread(fd, data, std::min<std::size_t>(size, max_transfer),
                                    static_cast<off_t>(offset));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (got == 0) {
            // The file ended before `size` bytes were read; errno is left untouched.
            return false;
        }
        data += got;
        size -= static_cast<std::size_t>(got);
        offset += got;
    }
    return true;
}

KernelCopy copy_in_kernel(int in_fd, std::int64_t offset, int out_fd, std::int64_t length) {
    if (offset < 0 || length < 0) {
        return KernelCopy::failed;
    }
    // copy_file_range moves `position` forward itself; a null output offset writes at the output
    // file's current offset and advances it.
    off64_t position = offset;
    bool moved_any = false;
    while (length > 0) {
        const ssize_t copied =
            ::copy_file_range(in_fd, &position, out_fd, nullptr, transfer_size(length), 0);
        if (copied < 0) {
            if (errno == EINTR) {
                continue;
            }
            const bool refused = errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
                                 errno == EOPNOTSUPP || errno == ENOTSUP;
            // After bytes have moved, a refusal counts as a failure, because the fallback copy
            // starts again at the original offset and the output would get those bytes twice.
            return refused && !moved_any ? KernelCopy::unsupported : KernelCopy::failed;
        }
        if (copied == 0) {
            // The source ended before `length` bytes.
            return KernelCopy::failed;
        }
        moved_any = true;
        length -= copied;
    }
    return KernelCopy::done;
}

std::string parent_directory(const std::string& path) {
    const auto slash = path.rfind('/');
    // "b" gives ".", "/b" gives "/", "a/b" gives "a", and "a/" gives "a".
    if (slash == std::string::npos) {
        return ".";
    }
    if (slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

std::string last_component(const std::string& path) {
    const auto slash = path.rfind('/');
    // "a/b" gives "b" and "a/" gives an empty string.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t fresh_file_mode() {
    // 0666 with the bits of file_creation_mask() cleared: a mask of 022 gives 0644.
    return static_cast<mode_t>(0666 & ~file_creation_mask());
}

bool sync_directory_of(const std::string& path) {
    const int fd = ::open(parent_directory(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // EINVAL means the directory doesn't support syncing, which is taken as success; a failed
    // close still fails the call.
    bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    if (::close(fd) != 0) {
        synced = false;
    }
    return synced;
}

bool rename_without_replacing(const std::string& from, const std::string& to) {
    // Empty paths are refused before any system call.
    if (from.empty() || to.empty()) {
        return false;
    }
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // EINVAL is returned where the file system doesn't support RENAME_NOREPLACE, and ENOSYS where
    // the kernel lacks renameat2; an EEXIST falls through to false.
    if (errno == EINVAL || errno == ENOSYS) {
        return link_then_unlink(from, to);
    }
    return false;
}

}  // namespace sundrel::posix
