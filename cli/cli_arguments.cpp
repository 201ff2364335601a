#include "cli/cli_arguments.h"

#include <optional>

#include "engine/commands/size_presets.h"
#include "foundation/number_text.h"

namespace sundrel {
namespace {

CliParse failure(std::string message) {
    CliParse result;
    result.error = std::move(message);
    return result;
}

// Takes arguments[i] as the command's one file; after "--" the last argument is the
// file whatever it looks like. Empty on success, else the error.
std::string take_file(const std::vector<std::string>& arguments, std::size_t& i,
                      std::optional<std::string>& file, const std::string& one_expected) {
    const std::string& argument = arguments[i];
    if (argument == "--") {
        if (i + 2 != arguments.size() || file) {
            return one_expected;
        }
        file = arguments[++i];
        return {};
    }
    if (!argument.empty() && argument[0] == '-') {
        return "unknown option " + argument;
    }
    if (file) {
        return one_expected;
    }
    file = argument;
    return {};
}

// -r takes decimal digits only; what the coder can't take is refused by the split.
std::optional<int> recovery_count(const std::string& text) {
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return std::stoi(text);
}

AppOptions command_line_defaults() {
    AppOptions options;
    options.write_piece_paths = true;
    options.delete_after_split = false;
    options.backup_before_split = false;
    options.encrypt_pieces = false;
    options.after_task = AfterTaskAction::none;
    return options;
}

CliParse parse_split(const std::vector<std::string>& arguments) {
    CliParse result;
    CliArguments& parsed = result.arguments;
    parsed.command = CliArguments::Command::split;
    parsed.options = command_line_defaults();
    parsed.split.unit_factor = unit_kb;
    std::optional<std::string> source;
    int modes = 0;
    int passwords = 0;
    std::optional<std::string> stream_name;

    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Options that take a value take the next argument whatever it looks like,
        // so "-n -3" is a count of -3.
        auto value = [&](std::string& into) {
            if (i + 1 >= arguments.size()) {
                return false;
            }
            into = arguments[++i];
            return true;
        };
        if (argument == "-n" || argument == "-s" || argument == "-k") {
            std::string text;
            if (!value(text)) {
                return failure("option " + argument + " needs a value");
            }
            ++modes;
            if (argument == "-n") {
                parsed.split.mode = SplitMode::by_count;
                parsed.split.count_text = text;
            } else if (argument == "-s") {
                parsed.split.mode = SplitMode::by_size;
                parsed.split.size_text = text;
            } else {
                parsed.split.mode = SplitMode::by_keyword;
                parsed.split.keyword = text;
            }
        } else if (argument == "-u") {
            std::string unit;
            if (!value(unit)) {
                return failure("option -u needs a value");
            }
            if (unit == "KB") {
                parsed.split.unit_factor = unit_kb;
            } else if (unit == "M") {
                parsed.split.unit_factor = unit_m;
            } else {
                return failure("unit must be KB or M: " + unit);
            }
        } else if (argument == "-o") {
            if (!value(parsed.output_directory)) {
                return failure("option -o needs a value");
            }
            if (parsed.output_directory.empty()) {
                return failure("option -o needs a directory");
            }
        } else if (argument == "-r") {
            std::string count;
            if (!value(count)) {
                return failure("option -r needs a value");
            }
            const auto recovery = recovery_count(count);
            if (!recovery) {
                return failure("option -r needs a number of recovery pieces: " + count);
            }
            parsed.options.recovery_pieces = *recovery;
        } else if (argument == "-e") {
            parsed.options.encrypt_pieces = true;
        } else if (argument == "--password") {
            ++passwords;
            parsed.split.with_password = true;
        } else if (argument == "--password-file") {
            if (!value(parsed.password_file) || parsed.password_file.empty()) {
                return failure("option --password-file needs a file");
            }
            ++passwords;
            parsed.split.with_password = true;
        } else if (argument == "--name-style") {
            std::string style;
            if (!value(style)) {
                return failure("option --name-style needs a value");
            }
            if (style != "001" && style != "_1") {
                return failure("name style must be 001 or _1: " + style);
            }
            parsed.options.numbered_pieces = style == "001";
        } else if (argument == "--sums") {
            parsed.options.write_sums = true;
        } else if (argument == "--join-script") {
            parsed.options.write_join_scripts = true;
        } else if (argument == "--no-piece-paths") {
            parsed.options.write_piece_paths = false;
        } else if (argument == "--backup") {
            parsed.options.backup_before_split = true;
        } else if (argument == "--trash") {
            parsed.options.delete_after_split = true;
        } else if (argument == "--name") {
            std::string name;
            if (!value(name)) {
                return failure("option --name needs a value");
            }
            stream_name = name;
        } else if (argument == "-y") {
            parsed.yes_to_all = true;
        } else if (argument == "-q") {
            parsed.quiet = true;
        } else if (argument == "-" && !source) {
            source = argument;
        } else if (auto error = take_file(arguments, i, source, "one source file is expected");
                   !error.empty()) {
            return failure(error);
        }
    }
    if (!source || source->empty()) {
        return failure("split needs a source file");
    }
    if (modes != 1) {
        return failure("split needs exactly one of -n, -s and -k");
    }
    if (passwords > 1) {
        return failure("give --password or --password-file, once");
    }
    if (passwords == 1 && parsed.options.encrypt_pieces) {
        return failure("-e and a password exclude each other: -e only scrambles");
    }
    // A medium's name stands for its exact size in bytes, whatever -u says.
    if (const SizePreset* preset = find_size_preset(parsed.split.size_text);
        preset != nullptr && parsed.split.mode == SplitMode::by_size) {
        parsed.split.size_text = number_text(preset->bytes);
        parsed.split.unit_factor = unit_byte;
    }
    parsed.from_standard_input = *source == "-";
    if (parsed.from_standard_input) {
        if (!stream_name || stream_name->empty() || stream_name->find('/') != std::string::npos ||
            *stream_name == "." || *stream_name == "..") {
            return failure("split - needs --name NAME: the file name a merge gives back");
        }
        if (parsed.split.mode != SplitMode::by_size) {
            return failure("split - cuts by size only (-s): -n and -k need the whole length first");
        }
        if (parsed.options.encrypt_pieces) {
            return failure("split - can't take -e: its image records the length first");
        }
        if (parsed.options.backup_before_split || parsed.options.delete_after_split) {
            return failure("split - has no source file to back up or trash");
        }
        source = *stream_name;
    } else if (stream_name) {
        return failure("--name is for split - (standard input) only");
    }
    if (parsed.options.write_join_scripts && (passwords == 1 || parsed.options.encrypt_pieces)) {
        return failure(
            "--join-script can't go with -e or a password: the scripts join plain pieces and "
            "can't decipher them");
    }
    parsed.split.source_path = *source;
    return result;
}

// merge, verify and repair take one manifest.
CliParse parse_merge(const std::vector<std::string>& arguments, CliArguments::Command command) {
    CliParse result;
    CliArguments& parsed = result.arguments;
    parsed.command = command;
    parsed.options = command_line_defaults();
    std::optional<std::string> manifest;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "-y" && command == CliArguments::Command::merge) {
            parsed.yes_to_all = true;
        } else if (argument == "--password-file") {
            if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
                return failure("option --password-file needs a file");
            }
            parsed.password_file = arguments[++i];
        } else if (argument == "-q") {
            parsed.quiet = true;
        } else if (argument == "-o" && command == CliArguments::Command::merge) {
            if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
                return failure("option -o needs - (standard output), a file or a directory");
            }
            if (arguments[++i] == "-") {
                parsed.to_standard_output = true;
            } else {
                parsed.merge_target = arguments[i];
            }
        } else if (argument == "--delete-pieces" && command == CliArguments::Command::merge) {
            parsed.delete_pieces = true;
        } else if (auto error = take_file(arguments, i, manifest, "one manifest is expected");
                   !error.empty()) {
            return failure(error);
        }
    }
    if (!manifest || manifest->empty()) {
        return failure(arguments[0] + " needs a manifest");
    }
    parsed.manifest_path = *manifest;
    return result;
}

}  // namespace

CliParse parse_cli_arguments(const std::vector<std::string>& arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            return {};
        }
        if (argument == "--") {
            break;
        }
        // The value of an option is never taken for --help.
        if (argument == "-n" || argument == "-s" || argument == "-k" || argument == "-u" ||
            argument == "-o" || argument == "-r" || argument == "--password-file" ||
            argument == "--name-style" || argument == "--name") {
            ++i;
        }
    }
    if (arguments.empty()) {
        return failure("a command is expected: split, merge, verify or repair");
    }
    if (arguments[0] == "split") {
        return parse_split(arguments);
    }
    if (arguments[0] == "merge") {
        return parse_merge(arguments, CliArguments::Command::merge);
    }
    if (arguments[0] == "verify") {
        return parse_merge(arguments, CliArguments::Command::verify);
    }
    if (arguments[0] == "repair") {
        return parse_merge(arguments, CliArguments::Command::repair);
    }
    return failure("unknown command " + arguments[0]);
}

std::string cli_usage() {
    return "Usage:\n"
           "  sundrel-cli split SOURCE (-n COUNT | -s SIZE [-u KB|M] | -s MEDIUM | -k KEYWORD)\n"
           "                    [-o DIR]\n"
           "                    [-e | --password | --password-file FILE] [-r COUNT]\n"
           "                    [--name-style 001|_1] [--sums] [--join-script]\n"
           "                    [--no-piece-paths] [--backup] [--trash] [-y] [-q]\n"
           "  sundrel-cli split - -s SIZE [-u KB|M] --name NAME [-o DIR] [-r COUNT]\n"
           "                    [--password | --password-file FILE] [...]\n"
           "  sundrel-cli merge MANIFEST [-o -] [-y] [-q] [--password-file FILE]\n"
           "  sundrel-cli merge PIECE [-o FILE|DIR] [--delete-pieces] [-y] [-q]\n"
           "  sundrel-cli verify MANIFEST [--password-file FILE]\n"
           "  sundrel-cli verify PIECE\n"
           "  sundrel-cli repair MANIFEST\n"
           "  sundrel-cli --help\n"
           "\n"
           "split cuts SOURCE into numbered pieces and writes the manifest SOURCE-BASE.qorvani\n"
           "beside it; merge joins the pieces a manifest names back into the file; verify\n"
           "checks every piece against the sizes and hashes the split recorded and\n"
           "prints OK or what is wrong for each, writing nothing; repair rewrites missing or\n"
           "damaged pieces in place from the recovery pieces, merging nothing.\n"
           "\n"
           "merge and verify also take any piece of a set written without a manifest:\n"
           "NAME.001, NAME.002, … (numbered volumes), PREFIXaa, PREFIXab, … or PREFIX00,\n"
           "PREFIX01, … (coreutils split), or NAME_1.ext, NAME_2.ext, … (this program's\n"
           "pieces whose manifest is lost). Check files in the pieces' folder are used:\n"
           ".sfv, .md5, .sha1, .sha256, .sha512, MD5SUMS, SHA1SUMS, SHA256SUMS and .crc.\n"
           "The joined file goes beside the pieces under the name without the piece\n"
           "number; the pieces are kept.\n"
           "  -o FILE|DIR       merge of such a set: the joined file, or the folder for it\n"
           "  --delete-pieces   merge of such a set: afterwards delete the pieces a check\n"
           "                    line vouches for and move the others to the trash\n"
           "\n"
           "  -n COUNT          cut into COUNT pieces\n"
           "  -s SIZE           cut into pieces of at most SIZE units; what is left over\n"
           "                    makes one more, smaller piece\n"
           "  -s MEDIUM         pieces that fit the medium (-u is then ignored): fat32\n"
           "                    (4294967295 bytes), cd (700 MiB), dvd (4700000000 bytes),\n"
           "                    dvd-dl (8500000000), bd (25000000000), mail (25000000)\n"
           "  -u KB|M           unit of -s: KB = 1024 bytes (default), M = 1024000 bytes\n"
           "  -k KEYWORD        cut at every occurrence of KEYWORD (its bytes are left out)\n"
           "  -o DIR            directory for the pieces (default: the source's directory)\n"
           "  -e                scramble the pieces as earlier versions did, for compatibility\n"
           "                    only: anyone who has this program unscrambles them, so it\n"
           "                    protects nothing\n"
           "  --password        encrypt the pieces with a password, asked twice on the\n"
           "                    terminal (Argon2id, XChaCha20-Poly1305): without it nobody\n"
           "                    reads them, and a wrong password or a changed piece is found\n"
           "  --password-file FILE  the password is the first line of FILE, without its\n"
           "                    line end; for merge, instead of asking on the terminal\n"
           "  -r COUNT          also write COUNT recovery pieces SOURCE-BASE_rI.qrec beside the\n"
           "                    pieces: up to COUNT lost or damaged pieces can be rebuilt\n"
           "                    (pieces + COUNT at most 255)\n"
           "  --name-style 001  name the pieces SOURCE.001, SOURCE.002, ... (as many digits as\n"
           "                    the count needs, at least 3), the numbering other joiners\n"
           "                    know and `cat SOURCE.*` takes in order; _1 (the default)\n"
           "                    names them SOURCE-BASE_1.EXT, SOURCE-BASE_2.EXT, ...\n"
           "  --sums            also write SOURCE.sha256 beside the pieces: a line per piece\n"
           "                    and one for the whole file, for `sha256sum -c`\n"
           "  --join-script     also write SOURCE-BASE.join.sh (POSIX sh) and\n"
           "                    SOURCE-BASE.join.cmd (Windows) beside the pieces: each checks\n"
           "                    the pieces, joins them and checks the file, where this\n"
           "                    program isn't installed; not with -e or a password\n"
           "  --no-piece-paths  don't record the pieces' paths in the manifest\n"
           "  --backup          copy the source to SOURCE-BASE.bak first\n"
           "  --trash           move the source to the trash after the split\n"
           "  --name NAME       split -: the name of the file standard input holds; pieces\n"
           "                    and manifest go into DIR (default: the working directory)\n"
           "  -o -              merge: write the joined file to standard output, checked as\n"
           "                    it goes; on a mismatch the command ends with status 1 and\n"
           "                    its message after the bytes went out; pieces are kept\n"
           "  -y                answer Yes to every question but the last of a split\n"
           "  -q                no progress line on standard error\n"
           "\n"
           "Without -y a question is asked on the terminal, or answered No when standard\n"
           "input is not a terminal. Whether to open the folder after a split is always\n"
           "answered No: the command line opens no file manager. On a terminal, standard\n"
           "error shows the progress.\n"
           "Ctrl-C (SIGINT) or SIGTERM cancels: the command removes what it wrote and the\n"
           "program ends with 130 (143 for SIGTERM). Otherwise the exit status is 0 when\n"
           "the command ran to its end, 1 when it stopped, 2 for a usage error; verify exits\n"
           "1 when a piece is missing or damaged and the set can't be repaired, 3 when\n"
           "recovery pieces can repair it. A merge of password-encrypted pieces asks for the\n"
           "password on the terminal, or reads --password-file, and stops when it has\n"
           "neither; verify checks the whole file of such pieces only with --password-file,\n"
           "and repair needs no password.\n";
}

}  // namespace sundrel
