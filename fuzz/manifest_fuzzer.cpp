// The manifest reader: any bytes give some header and piece paths without a crash, and
// every value it reads survives being written and read again.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/manifest/manifest_value.h"
#include "engine/manifest/piece_manifest.h"
#include "foundation/profile_file.h"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// The value as a split writes it and a merge reads it back.
void require_round_trip(const std::string& value) {
    using namespace sundrel;
    if (value.find('\0') != std::string::npos) {
        return;
    }
    require(decode_manifest_value(profile_value(encode_manifest_value(value))) == value);
}

// The manifest reader takes a path: the bytes go to a file in memory, read through
// /proc like any regular file.
std::string manifest_file(const std::uint8_t* data, std::size_t size) {
    static const int fd = memfd_create("manifest", MFD_CLOEXEC);
    require(fd >= 0);
    require(ftruncate(fd, 0) == 0);
    require(size == 0 || pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));
    return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sundrel;
    const PieceManifest manifest = PieceManifest::load(manifest_file(data, size));
    const std::int32_t count = manifest.piece_count();
    require_round_trip(manifest.source_path());
    manifest.enciphered();
    // The check data the split writes, looked up like any key.
    for (const char* key : {"完整文件大小", "完整文件校验", "是否加密"}) {
        require_round_trip(manifest.value(key));
    }
    for (std::int64_t n : {std::int64_t{-1}, std::int64_t{0}, std::int64_t{count} + 1,
                           std::int64_t{INT32_MAX} + 1}) {
        require_round_trip(manifest.piece_path(n));
    }
    for (std::int64_t n = 1; n <= std::min<std::int64_t>(count, 512); ++n) {
        require_round_trip(manifest.piece_path(n));
        require_round_trip(manifest.value("文件大小" + std::to_string(n)));
        require_round_trip(manifest.value("文件校验" + std::to_string(n)));
    }
    return 0;
}
