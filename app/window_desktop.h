#pragma once

#include "platform/linux_desktop.h"

namespace sundrel {

// The desktop as the window program sees it: pending window events run inside long
// commands, and the program ends at once, without the exit question.
class WindowDesktop : public LinuxDesktop {
  public:
    void process_pending_events() override;
    void end_program() override;
};

}  // namespace sundrel
