/*
 * Maps the window's mode index to a split mode, and turns a number box's text into the text shown
 * after a split starts.
 */
#include "engine/commands/split_request.h"

#include <algorithm>
#include <cmath>

#include "foundation/number_text.h"
#include "foundation/path_parts.h"

namespace sundrel {

SplitMode split_mode_at(int index) {
    switch (index) {
        case 0:
            return SplitMode::by_count;
        case 1:
            return SplitMode::by_size;
        case 2:
            return SplitMode::by_keyword;
        default:
            return SplitMode::none;
    }
}

std::string normalise_number_text(const std::string& text) {
    // The sign is dropped, so a negative entry is shown back as its absolute value.
    return real_text(std::fabs(text_to_number(text)));
}

}  // namespace sundrel
