#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sundrel::testing {

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
    std::int64_t peak_kib = 0;  // the process's peak resident memory
};

// Starts the real sundrel-cli in `directory`, in a session of its own (no terminal to
// ask on), standard input from /dev/null, output into the given files (discarded when
// empty).
pid_t start_cli(const std::vector<std::string>& arguments, const std::string& directory,
                const std::string& out_path = {}, const std::string& err_path = {});

// The same with standard input and output on the given descriptors (/dev/null for -1),
// e.g. the ends of pipes, made close-on-exec by the caller.
pid_t start_cli_on(const std::vector<std::string>& arguments, const std::string& directory,
                   int input, int output, const std::string& err_path);

// Runs it to its end, as a user would without a terminal.
CliRun run_cli(const std::vector<std::string>& arguments, const std::string& directory);

}  // namespace sundrel::testing
