#include "platform/linux_output_file.h"

#include <unistd.h>

#include "foundation/file_replace.h"
#include "platform/linux_input_file.h"
#include "platform/posix_calls.h"

namespace sundrel {

LinuxOutputFile::~LinuxOutputFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool LinuxOutputFile::write(std::span<const std::uint8_t> bytes) {
    return fd_ >= 0 && write_all(fd_, bytes.data(), bytes.size());
}

CopyResult LinuxOutputFile::copy_from(InputFile& in, std::int64_t offset, std::int64_t length) {
    if (fd_ < 0) {
        return CopyResult::write_failed;
    }
    if (offset < 0 || length < 0) {
        return CopyResult::read_failed;
    }
    if (auto* linux_in = dynamic_cast<LinuxInputFile*>(&in)) {
        switch (posix::copy_in_kernel(linux_in->descriptor(), offset, fd_, length)) {
            case posix::KernelCopy::done:
                return CopyResult::copied;
            case posix::KernelCopy::failed: {
                // The kernel doesn't say which side failed: the source tells.
                std::uint8_t probe[1];
                return length > 0 && !in.read_at(offset + length - 1, probe)
                           ? CopyResult::read_failed
                           : CopyResult::write_failed;
            }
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
