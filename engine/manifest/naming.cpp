#include "engine/manifest/naming.h"

#include <algorithm>

#include "foundation/number_text.h"
#include "foundation/path_parts.h"

namespace sundrel {

std::size_t numbered_digits(std::int64_t count) {
    return std::max<std::size_t>(3, number_text(count).size());
}

std::string numbered_style_value(std::size_t digits) {
    return std::string(digits - 1, '0') + "1";
}

std::size_t numbered_style_digits(std::string_view value) {
    // More digits than any count of pieces needs is not a value this program wrote.
    const bool well_formed = value.size() >= 3 && value.size() <= 10 && value.back() == '1' &&
                             value.find_first_not_of('0') == value.size() - 1;
    return well_formed ? value.size() : 0;
}

std::string piece_path_of(const std::string& save_directory, const std::string& source_path,
                          std::int64_t n, PieceNameStyle style, std::size_t digits) {
    if (style == PieceNameStyle::numbered) {
        const std::string number = number_text(n);
        const std::size_t padding = number.size() < digits ? digits - number.size() : 0;
        return save_directory + file_name_of(source_path) + "." + std::string(padding, '0') +
               number;
    }
    return save_directory + base_name_of(source_path) + "_" + number_text(n) +
           extension_of(source_path);
}

std::string recovery_piece_path_of(const std::string& save_directory,
                                   const std::string& source_path, std::int64_t i) {
    return save_directory + base_name_of(source_path) + "_r" + number_text(i) + ".qrec";
}

std::string manifest_path_of(std::string_view source) {
    return directory_of(source) + base_name_of(source) + std::string(manifest_extension);
}

std::string backup_path_of(const std::string& source) {
    return directory_of(source) + base_name_of(source) + ".bak";
}

}  // namespace sundrel
