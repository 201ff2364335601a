#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/desktop.h"

namespace sundrel::testing {

// Records what a command asks of the desktop; trashing moves nothing unless told to.
class RecordingDesktop : public Desktop {
  public:
    void process_pending_events() override {
        ++pending_event_runs;
        if (on_pending_events) {
            on_pending_events();
        }
    }
    bool move_to_recycle_bin(const std::string& path) override {
        trashed.push_back(path);
        return trash_succeeds;
    }
    void explore_folder(const std::string& directory) override { explored.push_back(directory); }
    void power_off() override { ++power_offs; }
    void end_program() override { ++program_ends; }

    int pending_event_runs = 0;
    std::function<void()> on_pending_events;
    std::vector<std::string> trashed;
    bool trash_succeeds = true;
    std::vector<std::string> explored;
    int power_offs = 0;
    int program_ends = 0;
};

}  // namespace sundrel::testing
