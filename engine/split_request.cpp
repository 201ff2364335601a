#include "engine/split_request.h"

#include <cmath>

#include "foundation/number_text.h"
#include "foundation/path_parts.h"

namespace sundrel {

std::string normalise_number_text(const std::string& text) {
    return real_text(std::fabs(text_to_number(text)));
}

std::string piece_path_of(const std::string& save_directory, const std::string& source_path,
                          std::int64_t n) {
    return save_directory + base_name_of(source_path) + "_" + number_text(n) +
           extension_of(source_path);
}

}  // namespace sundrel
