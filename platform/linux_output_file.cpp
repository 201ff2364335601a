#include "platform/linux_output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include "foundation/file_replace.h"
#include "platform/linux_input_file.h"
#include "platform/posix_calls.h"

#include "engine/base/file_error.h"

namespace sundrel {

LinuxOutputFile::~LinuxOutputFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool LinuxOutputFile::write(std::span<const std::uint8_t> bytes) {
    if (fd_ < 0 || !write_all(fd_, bytes.data(), bytes.size())) {
        note_errno();
        return false;
    }
    written(static_cast<std::int64_t>(bytes.size()));
    return true;
}

void LinuxOutputFile::written(std::int64_t bytes) {
    constexpr std::int64_t stretch = std::int64_t{32} << 20;
    end_ += bytes;
    if (!write_back_early_ || end_ - sent_ < stretch) {
        return;
    }
    // Start writing the new stretch; wait for the one before it, so no more than two
    // stretches of dirty data are ever waiting. Failures here are only lost hints: the
    // final fsync reports them.
    ::sync_file_range(fd_, sent_, end_ - sent_, SYNC_FILE_RANGE_WRITE);
    if (sent_ > previous_) {
        ::sync_file_range(
            fd_, previous_, sent_ - previous_,
            SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    }
    previous_ = sent_;
    sent_ = end_;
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
                written(length);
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
    if (!finished) {
        note_errno();
    }
    // Closing reports delayed write errors on some file systems; it is never retried,
    // the descriptor is gone either way.
    if (::close(fd_) != 0) {
        note_errno();
        finished = false;
    }
    fd_ = -1;
    return finished;
}

}  // namespace sundrel
