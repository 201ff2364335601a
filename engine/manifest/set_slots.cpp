#include "engine/manifest/set_slots.h"

#include "engine/manifest/naming.h"
#include "foundation/path_parts.h"

namespace sundrel {
namespace {

PieceNameStyle style_of(std::size_t numbered_digits) {
    return numbered_digits == 0 ? PieceNameStyle::underscore : PieceNameStyle::numbered;
}

}  // namespace

// The naming functions of the split decide, so this holds no second copy of how a file
// of the set is named.
std::optional<SetSlot> SetSlots::slot_of(const std::string& path) const {
    const std::string name = file_name_of(path);
    if (name.empty()) {
        return std::nullopt;
    }
    if (const auto i = recovery_piece_number_of(name, target_)) {
        return SetSlot{SetSlot::Kind::recovery, *i};
    }
    if (const auto n =
            piece_number_of(name, target_, style_of(numbered_digits_), numbered_digits_)) {
        return SetSlot{SetSlot::Kind::piece, *n};
    }
    return std::nullopt;
}

std::string SetSlots::path_in(const std::string& folder, SetSlot slot) const {
    if (slot.kind == SetSlot::Kind::recovery) {
        return recovery_piece_path_of(folder, target_, slot.number);
    }
    return piece_path_of(folder, target_, slot.number, style_of(numbered_digits_),
                         numbered_digits_);
}

}  // namespace sundrel
