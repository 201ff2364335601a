#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Thin loops around the system calls the Linux file operations share: they retry
// interruptions and partial transfers so callers see all-or-nothing results.
namespace sundrel::posix {

// Reads exactly `size` bytes at `offset`; false on an error or an early end of file.
bool read_all_at(int fd, std::int64_t offset, std::uint8_t* data, std::size_t size);

enum class KernelCopy { done, failed, unsupported };

// Appends `length` bytes of `in_fd` from `offset` to `out_fd` with copy_file_range.
// `unsupported` when the kernel refuses this pair of files before any byte moved, so
// the caller can copy through user space instead.
KernelCopy copy_in_kernel(int in_fd, std::int64_t offset, int out_fd, std::int64_t length);

// The directory part of `path`, before its last "/": "/" for a file in the root and
// "." for a path without "/".
std::string parent_directory(const std::string& path);

// After the last "/".
std::string last_component(const std::string& path);

// The mode a newly created file gets: 0666 less the umask.
mode_t fresh_file_mode();

// Makes a change of the entries of `path`'s directory durable. Succeeds on file
// systems that can't sync directories.
bool sync_directory_of(const std::string& path);

// Renames `from` to `to` unless `to` exists (renameat2 RENAME_NOREPLACE, else a new
// link and an unlink, else on file systems without links a check and a rename).
bool rename_without_replacing(const std::string& from, const std::string& to);

}  // namespace sundrel::posix
