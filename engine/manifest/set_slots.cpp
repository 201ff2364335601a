#include "engine/manifest/set_slots.h"

#include "engine/manifest/naming.h"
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
    if (name.empty()) {
        return std::nullopt;
    }
    // The number is read from the name; the naming functions of the split then decide,
    // so this holds no second copy of how a file of the set is named.
    const std::string recovery_front = base_name_of(target_) + "_r";
    std::size_t length = 0;
    if (name.starts_with(recovery_front)) {
        if (const auto i = leading_number(name.substr(recovery_front.size()), length);
            i && name == path_in({}, {SetSlot::Kind::recovery, *i})) {
            return SetSlot{SetSlot::Kind::recovery, *i};
        }
    }
    return piece_slot_of(name);
}

std::optional<SetSlot> SetSlots::piece_slot_of(const std::string& name) const {
    std::optional<std::int64_t> n;
    std::size_t length = 0;
    if (numbered_digits_ == 0) {
        const std::string front = base_name_of(target_) + "_";
        if (name.starts_with(front)) {
            n = leading_number(name.substr(front.size()), length);
        }
    } else {
        // NAME.ext.001: every name of the set is as wide, wider only past its digits.
        const std::string front = file_name_of(target_) + ".";
        const std::string digits = name.size() > front.size() ? name.substr(front.size()) : "";
        if (name.starts_with(front) && !digits.empty() && digits.size() <= 18 &&
            digits.find_first_not_of("0123456789") == std::string::npos) {
            n = std::stoll(digits);
        }
    }
    if (n && *n >= 1 && name == path_in({}, {SetSlot::Kind::piece, *n})) {
        return SetSlot{SetSlot::Kind::piece, *n};
    }
    return std::nullopt;
}

std::string SetSlots::path_in(const std::string& folder, SetSlot slot) const {
    if (slot.kind == SetSlot::Kind::recovery) {
        return recovery_piece_path_of(folder, target_, slot.number);
    }
    return numbered_digits_ == 0 ? piece_path_of(folder, target_, slot.number)
                                 : piece_path_of(folder, target_, slot.number,
                                                 PieceNameStyle::numbered, numbered_digits_);
}

}  // namespace sundrel
