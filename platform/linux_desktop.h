#pragma once

#include "engine/desktop.h"

namespace sundrel {

// The desktop on Linux: freedesktop trash, the file manager through xdg-open, and
// logind's non-forced power-off over D-Bus. Pending events: none without a window.
class LinuxDesktop : public Desktop {
  public:
    void process_pending_events() override {}
    bool move_to_recycle_bin(const std::string& path) override;
    bool explore_folder(const std::string& directory) override;
    bool power_off() override;
    void end_program() override;
};

}  // namespace sundrel
