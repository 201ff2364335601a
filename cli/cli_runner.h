#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "engine/desktop.h"
#include "engine/file_system.h"

namespace sundrel {

struct CliStreams {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    bool interactive;  // standard input is a terminal
};

// Runs one command line (without the program name); returns the exit status.
int run_cli(const std::vector<std::string>& arguments, FileSystem& files, Desktop& desktop,
            const CliStreams& streams);

// The path against the current directory, "." parts and doubled "/" removed; links are
// not resolved.
std::string absolute_path(const std::string& path);

}  // namespace sundrel
