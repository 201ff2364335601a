#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/desktop.h"
#include "engine/base/file_system.h"
#include "engine/stream/image_stream.h"

namespace sundrel {

struct CliStreams {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    bool interactive;  // standard input is a terminal
    // Standard error is a terminal: it shows the progress line. Its width is read from
    // this descriptor.
    bool progress_terminal = false;
    int terminal_fd = 2;
    // split - and merge -o -: the standard streams as the engine reads and writes them.
    std::function<std::unique_ptr<ImageStream>()> standard_input = {};
    std::function<std::unique_ptr<OutputFile>()> standard_output = {};
};

// Runs one command line (without the program name); returns the exit status. SIGINT
// and SIGTERM cancel the command meanwhile.
int run_cli(const std::vector<std::string>& arguments, FileSystem& files, Desktop& desktop,
            const CliStreams& streams);

}  // namespace sundrel
