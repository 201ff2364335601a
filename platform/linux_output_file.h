#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "engine/file_system.h"

namespace sundrel {

// A file open for writing at its end; copies from another Linux file stay in the
// kernel when the file system allows it.
class LinuxOutputFile : public OutputFile {
  public:
    // Takes ownership of `fd`.
    LinuxOutputFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    // Closes a file that wasn't finished, ignoring errors: it failed already.
    ~LinuxOutputFile() override;
    LinuxOutputFile(const LinuxOutputFile&) = delete;
    LinuxOutputFile& operator=(const LinuxOutputFile&) = delete;

    const std::string& path() const override { return path_; }
    bool write(std::span<const std::uint8_t> bytes) override;
    CopyResult copy_from(InputFile& in, std::int64_t offset, std::int64_t length) override;
    bool finish(bool durable) override;

    // -1 once finished.
    int descriptor() const { return fd_; }

  private:
    int fd_;
    std::string path_;
};

}  // namespace sundrel
