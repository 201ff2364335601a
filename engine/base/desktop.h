#pragma once

#include <string>

namespace sundrel {

// The desktop services a split uses after its pieces are written.
class Desktop {
  public:
    virtual ~Desktop() = default;
    // Into the freedesktop trash, without asking. True on success.
    virtual bool move_to_recycle_bin(const std::string& path) = 0;
    // Opens the directory in the desktop's file manager. False when none could be
    // started for it.
    virtual bool explore_folder(const std::string& directory) = 0;
    // Asks for a non-forced power-off; running programs may refuse it. False when the
    // system refused the request or couldn't be asked.
    virtual bool power_off() = 0;
    // Ends the program with exit code 0, without the exit question.
    virtual void end_program() = 0;
};

}  // namespace sundrel
