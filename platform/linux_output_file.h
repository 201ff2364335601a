#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "engine/base/file_system.h"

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
    // For a file that will be synced: its data is sent to the disk in large stretches
    // as it is written, so the final sync has little left to wait for.
    void write_back_early() { write_back_early_ = true; }
    bool write(std::span<const std::uint8_t> bytes) override;
    CopyResult copy_from(InputFile& in, std::int64_t offset, std::int64_t length) override;
    bool finish(bool durable) override;

    // -1 once finished.
    int descriptor() const { return fd_; }

  private:
    void written(std::int64_t bytes);

    int fd_;
    std::string path_;
    bool write_back_early_ = false;
    std::int64_t end_ = 0;       // bytes written so far
    std::int64_t sent_ = 0;      // bytes already handed to write-back
    std::int64_t previous_ = 0;  // where the stretch before the last one began
};

}  // namespace sundrel
