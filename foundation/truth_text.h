#pragma once

#include <string>
#include <string_view>

namespace sundrel {

// "真" for true, "假" for false.
std::string bool_text(bool value);

// True only for the exact bytes of "真".
bool text_is_true(std::string_view text);

}  // namespace sundrel
