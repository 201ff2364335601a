#pragma once

#include "platform/linux_desktop.h"

namespace sundrel {

// The desktop as the window program sees it: the program ends at once, without the
// exit question.
class WindowDesktop : public LinuxDesktop {
  public:
    void end_program() override;
};

}  // namespace sundrel
