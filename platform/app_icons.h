#pragma once

#include <string_view>

namespace sundrel {

// The program's icon, built into the program from share/icons so that it can be
// installed for the desktop wherever the program runs from.
struct AppIcons {
    std::string_view png16;
    std::string_view png32;
    std::string_view svg;
};

const AppIcons& app_icons();

}  // namespace sundrel
