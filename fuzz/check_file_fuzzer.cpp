// The readers of other tools' check files: any bytes parse or are refused as a whole, and
// every line read holds a name and a lower-case value of its kind's length.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/base/digest.h"
#include "engine/manifest/check_file.h"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto format :
         {sundrel::CheckFormat::sfv, sundrel::CheckFormat::sums, sundrel::CheckFormat::crc}) {
        const auto lines = sundrel::parse_check_file(format, text);
        if (!lines) {
            continue;
        }
        for (const sundrel::CheckLine& line : *lines) {
            require(!line.name.empty());
            require(line.hex.size() == sundrel::digest_hex_digits(line.kind));
            require(line.hex.find_first_not_of("0123456789abcdef") == std::string_view::npos);
            require(!line.size || *line.size >= 0);
        }
    }
    return 0;
}
