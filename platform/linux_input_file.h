#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/base/file_system.h"

namespace sundrel {

// A regular file open for reading; reads are positioned, so they never disturb each
// other.
class LinuxInputFile : public InputFile {
  public:
    // Null for an empty path and for anything but a regular file (a directory, a
    // FIFO that would block, a device).
    static std::unique_ptr<LinuxInputFile> open(const std::string& path);
    ~LinuxInputFile() override;
    LinuxInputFile(const LinuxInputFile&) = delete;
    LinuxInputFile& operator=(const LinuxInputFile&) = delete;

    std::int64_t size() const override { return size_; }
    bool read_at(std::int64_t offset, std::span<std::uint8_t> out) override;

    int descriptor() const { return fd_; }
    // Permission bits of the file at opening.
    std::uint32_t permissions() const override { return permissions_; }

  private:
    LinuxInputFile(int fd, std::int64_t size, unsigned permissions)
        : fd_(fd), size_(size), permissions_(permissions) {}
    int fd_;
    std::int64_t size_;
    unsigned permissions_;
};

}  // namespace sundrel
