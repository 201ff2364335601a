/*
 * Opens a file with no name in a folder and wraps it for positioned reads and writes that either
 * move every byte or note the reason they failed. The file exists only while its descriptor is
 * open. The wrapper owns that descriptor, cannot be copied, and closes it exactly once when it is
 * destroyed.
 */
#include "platform/linux_scratch_file.h"

#include <fcntl.h>
#include <unistd.h>

#include "foundation/file_replace.h"
#include "platform/posix_calls.h"

#include "engine/base/file_error.h"

namespace sundrel {
namespace {

class LinuxScratchFile : public ScratchFile {
  public:
    explicit LinuxScratchFile(int fd) : fd_(fd) {}
    ~LinuxScratchFile() override { ::close(fd_); }
    LinuxScratchFile(const LinuxScratchFile&) = delete;
    LinuxScratchFile& operator=(const LinuxScratchFile&) = delete;

    bool write_at(std::int64_t offset, std::span<const std::uint8_t> bytes) override {
        if (!write_all_at(fd_, offset, bytes.data(), bytes.size())) {
            note_errno();
            return false;
        }
        return true;
    }

    bool read_at(std::int64_t offset, std::span<std::uint8_t> out) override {
        // A read that reaches the end of the file before `out` is full counts as a failure.
        if (!posix::read_all_at(fd_, offset, out.data(), out.size())) {
            note_errno();
            return false;
        }
        return true;
    }

  private:
    const int fd_;
};

}  // namespace

std::unique_ptr<ScratchFile> open_scratch(const std::string& folder) {
    // An empty folder means the current directory; mode 0600 leaves only the owner able to read
    // and write it.
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        note_errno();
        return nullptr;
    }
    return std::make_unique<LinuxScratchFile>(fd);
}

}  // namespace sundrel
