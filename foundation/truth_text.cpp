/*
 * Two fixed texts stand for true and false; reading back, anything but the exact true text is
 * false.
 */
#include "foundation/truth_text.h"

namespace sundrel {

namespace {
constexpr std::string_view true_text = "真";
constexpr std::string_view false_text = "假";
}  // namespace

std::string bool_text(bool value) {
    return std::string(value ? true_text : false_text);
}

bool text_is_true(std::string_view text) {
    return text == true_text;
}

}  // namespace sundrel
