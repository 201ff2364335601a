/*
 * Normalises number-box text and builds the path of piece n in either naming style, zero-padding
 * numbered names so they sort in order.
 */
#include "engine/split_request.h"

#include <algorithm>
#include <cmath>

#include "foundation/number_text.h"
#include "foundation/path_parts.h"

namespace sundrel {

std::string normalise_number_text(const std::string& text) {
    // The sign is dropped, so "-5" and "5" normalise to the same text.
    return real_text(std::fabs(text_to_number(text)));
}

std::string piece_path_of(const std::string& save_directory, const std::string& source_path,
                          std::int64_t n, PieceNameStyle style, std::int64_t count) {
    if (style == PieceNameStyle::numbered) {
        const std::string digits = number_text(n);
        // The width is at least 3 and grows with the count's digit count: n=7, count=1200 gives
        // width 4 and padding 3, hence ".0007"; n=12, count=40 gives ".012".
        const std::size_t width = std::max<std::size_t>(3, number_text(count).size());
        const std::size_t padding = digits.size() < width ? width - digits.size() : 0;
        return save_directory + file_name_of(source_path) + "." + std::string(padding, '0') +
               digits;
    }
    return save_directory + base_name_of(source_path) + "_" + number_text(n) +
           extension_of(source_path);
}

}  // namespace sundrel
