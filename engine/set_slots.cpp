#include "engine/set_slots.h"

#include "engine/recovery_writer.h"
#include "engine/split_request.h"
#include "foundation/path_parts.h"

namespace sundrel {
namespace {

// The decimal number at the front of `text` as number_text writes one (no sign, no
// leading zero); the digits used are counted in `length`.
std::optional<std::int64_t> leading_number(const std::string& text, std::size_t& length) {
    length = 0;
    std::int64_t value = 0;
    while (length < text.size() && text[length] >= '0' && text[length] <= '9' && length < 18) {
        value = value * 10 + (text[length] - '0');
        ++length;
    }
    if (length == 0 || (text[0] == '0')) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<SetSlot> SetSlots::slot_of(const std::string& path) const {
    const std::string name = file_name_of(path);
    const std::string base = base_name_of(target_);
    if (name.empty() || !name.starts_with(base + "_")) {
        return std::nullopt;
    }
    std::size_t length = 0;
    // The number is read from the name; the naming functions of the split then decide,
    // so this holds no second copy of how a piece is named.
    const std::string after = name.substr(base.size() + 1);
    if (after.starts_with("r")) {
        if (const auto i = leading_number(after.substr(1), length);
            i && name == path_in({}, {SetSlot::Kind::recovery, *i})) {
            return SetSlot{SetSlot::Kind::recovery, *i};
        }
    }
    if (const auto n = leading_number(after, length);
        n && name == path_in({}, {SetSlot::Kind::piece, *n})) {
        return SetSlot{SetSlot::Kind::piece, *n};
    }
    return std::nullopt;
}

std::string SetSlots::path_in(const std::string& folder, SetSlot slot) const {
    return slot.kind == SetSlot::Kind::piece ? piece_path_of(folder, target_, slot.number)
                                             : recovery_piece_path_of(folder, target_, slot.number);
}

}  // namespace sundrel
