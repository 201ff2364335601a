#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace sundrel {

// The argument that hands `path` to an opener: a relative path that starts with "-"
// gets "./" in front so it can't be taken for an option.
std::string opener_argument(const std::string& path);

// Runs the program (searched in PATH) with the arguments, detached: in a new session,
// without our terminal's input and output, and reaped by init, so the caller neither
// waits for it nor leaves a zombie behind. Returns once the program is on its way.
void start_detached(const std::vector<std::string>& arguments);

// Like start_detached, and watches the program for up to `patience`: false when it
// can't be started, or when it ends within that time other than with status 0. A
// program still running then counts as started; it runs on detached.
bool start_detached_watched(const std::vector<std::string>& arguments,
                            std::chrono::milliseconds patience);

}  // namespace sundrel
