#pragma once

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

// Runs the real sundrel-cli in `directory` with standard input from /dev/null (not a
// terminal), as a user would.
CliRun run_cli(const std::vector<std::string>& arguments, const std::string& directory);

}  // namespace sundrel::testing
