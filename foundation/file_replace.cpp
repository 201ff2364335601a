#include "foundation/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>

namespace sundrel {

unsigned file_creation_mask() {
    // /proc tells it without changing it; the fallback sets and restores it, which
    // only matters to threads creating files at the same moment.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            return static_cast<unsigned>(std::strtoul(line.c_str() + 6, nullptr, 8));
        }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

namespace {

// Every byte through `call(bytes, count, done)`, which writes at most `count` of them
// and returns how many (or -1); interruptions and partial writes are retried. At most
// 128 KiB a call. A larger write makes the page cache take a large folio for it; on
// virtual machines whose memory the host hands back and forth, filling those cost five
// times the copy itself (1 GiB in 1 MiB writes: 2 s of system time against 0.3 s in
// 128 KiB writes), while smaller calls cost nothing measurable anywhere.
template <typename Call>
bool write_in_calls(const void* data, std::size_t size, Call call) {
    constexpr std::size_t max_transfer = std::size_t{128} << 10;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = call(bytes + done, std::min(size - done, max_transfer), done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            if (written == 0) {
                errno = EIO;
            }
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

bool write_all(int fd, const void* data, std::size_t size) {
    return write_in_calls(data, size,
                          [fd](const std::uint8_t* bytes, std::size_t count, std::size_t) {
                              return ::write(fd, bytes, count);
                          });
}

bool write_all_at(int fd, std::int64_t offset, const void* data, std::size_t size) {
    if (offset < 0) {
        errno = EINVAL;
        return false;
    }
    return write_in_calls(
        data, size, [fd, offset](const std::uint8_t* bytes, std::size_t count, std::size_t done) {
            return ::pwrite(fd, bytes, count,
                            static_cast<off_t>(offset) + static_cast<off_t>(done));
        });
}

bool replace_file_contents(const std::string& path, std::string_view content, unsigned mode) {
    const auto slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temporary = directory + "." + name + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0 &&
              write_all(fd, content.data(), content.size());
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
    }
    return ok;
}

}  // namespace sundrel
