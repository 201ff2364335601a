#pragma once

#include <string>

#include "engine/base/desktop.h"

namespace sundrel {

// The desktop on Linux: freedesktop trash, the file manager through xdg-open, and
// logind's non-forced power-off over D-Bus (GIO's, as the trash: no Qt here). Pending events: none
// without a window.
class LinuxDesktop : public Desktop {
  public:
    bool move_to_recycle_bin(const std::string& path) override;
    bool explore_folder(const std::string& directory) override;
    bool power_off() override;
    void end_program() override;
};

// A freedesktop notification on the session bus, sent without waiting for an answer.
// False when there is no session bus; a bus without a notification service drops it.
bool send_desktop_notification(const std::string& summary, const std::string& body);

}  // namespace sundrel
