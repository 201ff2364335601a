// sundrel-cli: the split and merge commands from a terminal.
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "cli/cli_runner.h"
#include "platform/linux_desktop.h"
#include "platform/linux_file_system.h"
#include "platform/standard_streams.h"

int main(int argc, char** argv) {
    // Drops the program name, which run_cli expects left out.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    sundrel::LinuxFileSystem files;
    sundrel::LinuxDesktop desktop;
    // Questions are read only when standard input is a terminal. The progress line shows only when
    // standard error is one, and its width is read from STDERR_FILENO.
    sundrel::CliStreams streams{std::cin, std::cout, std::cerr, isatty(STDIN_FILENO) == 1};
    streams.progress_terminal = isatty(STDERR_FILENO) == 1;
    streams.terminal_fd = STDERR_FILENO;
    streams.standard_input = sundrel::standard_input_stream;
    streams.standard_output = sundrel::standard_output_file;
    return sundrel::run_cli(arguments, files, desktop, streams);
}
