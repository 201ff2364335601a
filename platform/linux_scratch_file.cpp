#include "platform/linux_scratch_file.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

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
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t wrote = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                           static_cast<off_t>(offset) + static_cast<off_t>(done));
            if (wrote < 0 && errno == EINTR) {
                continue;
            }
            if (wrote <= 0) {
                if (wrote == 0) {
                    errno = EIO;
                }
                note_errno();
                return false;
            }
            done += static_cast<std::size_t>(wrote);
        }
        return true;
    }

    bool read_at(std::int64_t offset, std::span<std::uint8_t> out) override {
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
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        note_errno();
        return nullptr;
    }
    return std::make_unique<LinuxScratchFile>(fd);
}

}  // namespace sundrel
