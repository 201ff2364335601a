#include "platform/linux_output_file.h"

#include <unistd.h>

#include "platform/linux_input_file.h"
#include "platform/posix_calls.h"

namespace sundrel {

LinuxOutputFile::~LinuxOutputFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool LinuxOutputFile::write(std::span<const std::uint8_t> bytes) {
    return fd_ >= 0 && posix::write_all(fd_, bytes.data(), bytes.size());
}

bool LinuxOutputFile::copy_from(InputFile& in, std::int64_t offset, std::int64_t length) {
    if (fd_ < 0 || offset < 0 || length < 0) {
        return false;
    }
    if (auto* linux_in = dynamic_cast<LinuxInputFile*>(&in)) {
        switch (posix::copy_in_kernel(linux_in->descriptor(), offset, fd_, length)) {
            case posix::KernelCopy::done:
                return true;
            case posix::KernelCopy::failed:
                return false;
            case posix::KernelCopy::unsupported:
                break;
        }
    }
    return OutputFile::copy_from(in, offset, length);
}

bool LinuxOutputFile::finish(bool durable) {
    if (fd_ < 0) {
        return false;
    }
    bool finished = !durable || ::fsync(fd_) == 0;
    // Closing reports delayed write errors on some file systems; it is never retried,
    // the descriptor is gone either way.
    if (::close(fd_) != 0) {
        finished = false;
    }
    fd_ = -1;
    return finished;
}

}  // namespace sundrel
