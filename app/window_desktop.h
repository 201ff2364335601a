#pragma once

#include "platform/linux_desktop.h"

namespace sundrel {

// The desktop as the window program sees it: the program ends at once, without the
// exit question. (Commands run on a worker thread, and the window's thread runs its own
// events meanwhile: the yield between pieces is left to a caller on that thread.)
class WindowDesktop : public LinuxDesktop {
  public:
    void process_pending_events() override;
    void end_program() override;
};

}  // namespace sundrel
