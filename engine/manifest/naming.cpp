#include "engine/manifest/naming.h"

#include <algorithm>

#include "foundation/number_text.h"
#include "foundation/path_parts.h"

namespace sundrel {
namespace {

// Longer numbers are no piece numbers: they would overflow.
constexpr std::size_t max_number_digits = 18;

// What the names of a set's files begin with, before the number.
std::string underscore_front(const std::string& source_path) {
    return base_name_of(source_path) + "_";
}
std::string numbered_front(const std::string& source_path) {
    return file_name_of(source_path) + ".";
}
std::string recovery_front(const std::string& source_path) {
    return base_name_of(source_path) + "_r";
}

// The n >= 1 whose name `name_of(n)` is `name`, its digits read from `at` on. The name
// the naming rule gives decides: digits written some other way are no number of it.
template <typename NameOf>
std::optional<std::int64_t> number_named(std::string_view name, std::size_t at, NameOf name_of) {
    std::int64_t n = 0;
    std::size_t end = at;
    while (end < name.size() && end - at < max_number_digits && name[end] >= '0' &&
           name[end] <= '9') {
        n = n * 10 + (name[end] - '0');
        ++end;
    }
    if (end == at || n < 1 || name_of(n) != name) {
        return std::nullopt;
    }
    return n;
}

}  // namespace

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
        return save_directory + numbered_front(source_path) + std::string(padding, '0') + number;
    }
    return save_directory + underscore_front(source_path) + number_text(n) +
           extension_of(source_path);
}

std::optional<std::int64_t> piece_number_of(std::string_view name, const std::string& source_path,
                                            PieceNameStyle style, std::size_t digits) {
    const std::string front = style == PieceNameStyle::numbered ? numbered_front(source_path)
                                                                : underscore_front(source_path);
    return number_named(name, front.size(), [&](std::int64_t n) {
        return piece_path_of({}, source_path, n, style, digits);
    });
}

std::optional<std::string> underscore_source_of(std::string_view name) {
    const std::string extension = extension_of(name);
    const std::string_view base = name.substr(0, name.size() - extension.size());
    const auto mark = base.rfind('_');
    // A source's name has a base before its extension.
    if (mark == std::string_view::npos || mark == 0) {
        return std::nullopt;
    }
    std::string source = std::string(base.substr(0, mark)) + extension;
    if (!piece_number_of(name, source)) {
        return std::nullopt;
    }
    return source;
}

std::string recovery_piece_path_of(const std::string& save_directory,
                                   const std::string& source_path, std::int64_t i) {
    return save_directory + recovery_front(source_path) + number_text(i) + ".qrec";
}

std::optional<std::int64_t> recovery_piece_number_of(std::string_view name,
                                                     const std::string& source_path) {
    return number_named(name, recovery_front(source_path).size(),
                        [&](std::int64_t i) { return recovery_piece_path_of({}, source_path, i); });
}

std::string manifest_path_of(std::string_view source) {
    return directory_of(source) + base_name_of(source) + std::string(manifest_extension);
}

std::string backup_path_of(const std::string& source) {
    return directory_of(source) + base_name_of(source) + ".bak";
}

}  // namespace sundrel
