#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/base/desktop.h"

namespace sundrel::testing {

// Records what a command asks of the desktop; trashing moves nothing unless told to.
// Each service succeeds unless a test says otherwise.
class RecordingDesktop : public Desktop {
  public:
    bool move_to_recycle_bin(const std::string& path) override {
        trashed.push_back(path);
        return trash_succeeds;
    }
    bool explore_folder(const std::string& directory) override {
        explored.push_back(directory);
        return explore_succeeds;
    }
    bool power_off() override {
        ++power_offs;
        return power_off_succeeds;
    }
    void end_program() override { ++program_ends; }

    std::vector<std::string> trashed;
    bool trash_succeeds = true;
    std::vector<std::string> explored;
    bool explore_succeeds = true;
    int power_offs = 0;
    bool power_off_succeeds = true;
    int program_ends = 0;
};

}  // namespace sundrel::testing
