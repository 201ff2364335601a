#pragma once

#include <string>

#include "engine/base/desktop.h"
#include "engine/base/prompter.h"

namespace sundrel {

// The desktop with its failures told: a source that can't go to the trash, a folder
// that no file manager opens, a power-off the system refuses each get an information
// box naming what failed. The results pass on unchanged, and so does the rest.
class ReportingDesktop : public Desktop {
  public:
    ReportingDesktop(Desktop& desktop, Prompter& prompter)
        : desktop_(desktop), prompter_(prompter) {}

    bool move_to_recycle_bin(const std::string& path) override;
    bool explore_folder(const std::string& directory) override;
    bool power_off() override;
    void end_program() override { desktop_.end_program(); }

  private:
    Desktop& desktop_;
    Prompter& prompter_;
};

}  // namespace sundrel
