#pragma once

#include <string>
#include <vector>

#include "engine/base/app_options.h"
#include "engine/commands/split_request.h"

namespace sundrel {

// What the command line asks for.
struct CliArguments {
    enum class Command { split, merge, verify, repair, help };
    Command command = Command::help;
    SplitRequest split;            // the source is taken as given; made absolute by the runner
    std::string output_directory;  // -o, empty when left out
    std::string manifest_path;
    AppOptions options;
    bool yes_to_all = false;
    // --password-file: the password's first line; the password is never an argument.
    // A split with --password or this has split.with_password set.
    std::string password_file;
    bool quiet = false;  // -q: no progress line
    // split -: standard input is cut; `--name` gives the file's name (split.source_path).
    bool from_standard_input = false;
    // merge -o -: the joined file goes to standard output.
    bool to_standard_output = false;
    // merge of a set without a manifest: -o (the joined file, or a folder for it) and
    // --delete-pieces.
    std::string merge_target;
    bool delete_pieces = false;
};

// Parses the arguments after the program name. Empty `error` on success.
struct CliParse {
    CliArguments arguments;
    std::string error;
};
CliParse parse_cli_arguments(const std::vector<std::string>& arguments);

std::string cli_usage();

}  // namespace sundrel
