/*
 * Wraps the process's standard streams for the engine. Standard input becomes an image stream of
 * unknown length, read straight from descriptor 0. Standard output becomes a LinuxOutputFile named
 * "-" over a private copy of descriptor 1.
 */
#include "platform/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux_output_file.h"

namespace sundrel {
namespace {

class StandardInputStream : public ImageStream {
  public:
    std::int64_t length() const override { return -1; }
    bool next(std::span<std::uint8_t> out) override {
        const auto got = next_some(out);
        return got && *got == out.size();
    }
    std::optional<std::size_t> next_some(std::span<std::uint8_t> out) override {
        std::size_t filled = 0;
        // Reads until the span is full or read returns 0, retrying on EINTR. ended_ remembers the
        // end, so later calls return 0 without reading again.
        while (filled < out.size() && !ended_) {
            const ssize_t got = ::read(STDIN_FILENO, out.data() + filled, out.size() - filled);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                return std::nullopt;
            }
            ended_ = got == 0;
            filled += static_cast<std::size_t>(got);
        }
        return filled;
    }

  private:
    bool ended_ = false;
};

}  // namespace

std::unique_ptr<OutputFile> standard_output_file() {
    // The copy is numbered 3 or above and is close-on-exec, so it never lands on 0, 1 or 2, and
    // closing it leaves descriptor 1 open.
    const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) {
        return nullptr;
    }
    return std::make_unique<LinuxOutputFile>(fd, "-");
}

std::unique_ptr<ImageStream> standard_input_stream() {
    return std::make_unique<StandardInputStream>();
}

}  // namespace sundrel
