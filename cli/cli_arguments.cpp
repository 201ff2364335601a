/*
 * Turns the command-line words, command word first, into a CliParse that holds filled-in arguments
 * for split, merge, verify or repair, or else an error. parse_cli_arguments first scans for --help
 * or -h, skipping each option's value, then dispatches on the first word. A split is collected
 * into a SplitDraft by read_split_arguments, which routes each word to a value option, a flag or
 * the source file. The draft is then checked in a fixed order: one-time choices, medium presets,
 * standard input, and finally the join-script exclusion. Merge, verify and repair share
 * parse_merge, which takes fewer options and one manifest.
 */
#include "cli/cli_arguments.h"

#include <optional>
#include <utility>

#include "engine/commands/size_presets.h"
#include "foundation/number_text.h"

namespace sundrel {
namespace {

// Only the error is set; the arguments keep their defaults.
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
    // "--" counts only as the second-to-last word: in "split a -n 2 -- -x" the file is "-x", while
    // "split -- a b" is refused.
    if (argument == "--") {
        // Also refused when a file was already taken, so "--" cannot bring in a second one.
        if (i + 2 != arguments.size() || file) {
            return one_expected;
        }
        file = arguments[++i];
        return {};
    }
    // Any other word starting with a dash is one neither parser knows; "merge -" ends here as
    // "unknown option -".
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
    // At most 9 digits keeps stoi inside int range (999,999,999 fits). A sign, a space or an empty
    // text is refused.
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return std::stoi(text);
}

AppOptions command_line_defaults() {
    // The command-line defaults: piece paths written, no backup, no trash, no scrambling, no
    // after-task action. Fields not set here keep AppOptions' own values.
    AppOptions options;
    options.write_piece_paths = true;
    options.delete_after_split = false;
    options.backup_before_split = false;
    options.encrypt_pieces = false;
    options.after_task = AfterTaskAction::none;
    return options;
}

// The options that take the next argument as their value, whatever it looks like: "-n -3"
// is a count of -3, and "-o --help" a folder.
bool takes_value(const std::string& option) {
    // Also used by parse_cli_arguments' help scan, so each option added here has its value skipped
    // there as well.
    return option == "-n" || option == "-s" || option == "-k" || option == "-u" || option == "-o" ||
           option == "-r" || option == "--password-file" || option == "--name-style" ||
           option == "--name";
}

// A split's arguments as read, before they are checked together.
struct SplitDraft {
    CliArguments parsed;
    std::optional<std::string> source;
    // Counts every -n, -s and -k seen, so a repeat is caught after reading instead of silently
    // replaced.
    int modes = 0;
    // Counts --password and --password-file together, so giving both, or either one twice, is
    // refused later.
    int passwords = 0;
    std::optional<std::string> stream_name;
};

// -n, -s or -k: how the source is cut.
void take_mode(const std::string& option, std::string value, SplitDraft& draft) {
    SplitRequest& split = draft.parsed.split;
    // Counted before the value is stored, so with "-n 2 -n 3" the second value is kept until
    // missing_or_repeated_choice rejects the pair.
    ++draft.modes;
    if (option == "-n") {
        split.mode = SplitMode::by_count;
        split.count_text = std::move(value);
    } else if (option == "-s") {
        split.mode = SplitMode::by_size;
        split.size_text = std::move(value);
    } else {
        split.mode = SplitMode::by_keyword;
        split.keyword = std::move(value);
    }
}

// An option of takes_value() with its value; empty on success, else the error.
std::string take_split_value(const std::string& option, std::string value, SplitDraft& draft) {
    CliArguments& parsed = draft.parsed;
    if (option == "-n" || option == "-s" || option == "-k") {
        take_mode(option, std::move(value), draft);
    } else if (option == "-u") {
        // Only the exact texts KB and M are accepted; "kb" or "MB" are refused.
        if (value != "KB" && value != "M") {
            return "unit must be KB or M: " + value;
        }
        parsed.split.unit_factor = value == "KB" ? unit_kb : unit_m;
    } else if (option == "-o") {
        if (value.empty()) {
            return "option -o needs a directory";
        }
        parsed.output_directory = std::move(value);
    } else if (option == "-r") {
        const auto recovery = recovery_count(value);
        if (!recovery) {
            return "option -r needs a number of recovery pieces: " + value;
        }
        // Only the digits are checked here; a count the coder cannot take fails later, in the
        // split.
        parsed.options.recovery_pieces = *recovery;
    } else if (option == "--password-file") {
        if (value.empty()) {
            return "option --password-file needs a file";
        }
        parsed.password_file = std::move(value);
        ++draft.passwords;
        // Either password option turns with_password on; only the file form also records a path.
        parsed.split.with_password = true;
    } else if (option == "--name-style") {
        if (value != "001" && value != "_1") {
            return "name style must be 001 or _1: " + value;
        }
        parsed.options.numbered_pieces = value == "001";
    } else {
        // The only option of takes_value that reaches this branch is --name.
        draft.stream_name = std::move(value);
    }
    return {};
}

// An option without a value; false when `option` is none of split's.
bool take_split_flag(const std::string& option, SplitDraft& draft) {
    CliArguments& parsed = draft.parsed;
    if (option == "--password") {
        ++draft.passwords;
        parsed.split.with_password = true;
        return true;
    }
    // Each listed flag only turns its bool on, so giving one twice changes nothing.
    const std::pair<const char*, bool*> flags[] = {
        {"-e", &parsed.options.encrypt_pieces},
        {"--sums", &parsed.options.write_sums},
        {"--join-script", &parsed.options.write_join_scripts},
        {"--backup", &parsed.options.backup_before_split},
        {"--trash", &parsed.options.delete_after_split},
        {"-y", &parsed.yes_to_all},
        {"-q", &parsed.quiet},
    };
    for (const auto& [name, flag] : flags) {
        if (option == name) {
            *flag = true;
            return true;
        }
    }
    // Kept out of the table because it turns a default off instead of on.
    if (option == "--no-piece-paths") {
        parsed.options.write_piece_paths = false;
        return true;
    }
    return false;
}

// Every argument after "split" into the draft; empty on success, else the error.
std::string read_split_arguments(const std::vector<std::string>& arguments, SplitDraft& draft) {
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        std::string error;
        // Value options are tried first, so the next word is consumed even when it looks like a
        // flag or a file: "-k -y" makes "-y" the keyword.
        if (takes_value(argument)) {
            // A value option as the last word, as in "split a.bin -n", gets "option -n needs a
            // value".
            if (i + 1 >= arguments.size()) {
                return argument == "--password-file" ? "option --password-file needs a file"
                                                     : "option " + argument + " needs a value";
            }
            error = take_split_value(argument, arguments[++i], draft);
        } else if (take_split_flag(argument, draft)) {
            continue;
        } else if (argument == "-" && !draft.source) {
            draft.source = argument;
        } else {
            error = take_file(arguments, i, draft.source, "one source file is expected");
        }
        if (!error.empty()) {
            return error;
        }
    }
    return {};
}

// The choices that every split must make, and make once.
std::string missing_or_repeated_choice(const SplitDraft& draft) {
    // An empty source can still get here, as in "split -- ''", because take_file accepts any word
    // after "--".
    if (!draft.source || draft.source->empty()) {
        return "split needs a source file";
    }
    // Zero modes and two modes are both refused: "-n 2 -s 10" is an error, not a choice.
    if (draft.modes != 1) {
        return "split needs exactly one of -n, -s and -k";
    }
    if (draft.passwords > 1) {
        return "give --password or --password-file, once";
    }
    if (draft.passwords == 1 && draft.parsed.options.encrypt_pieces) {
        return "-e and a password exclude each other: -e only scrambles";
    }
    return {};
}

// A medium's name stands for its exact size in bytes, whatever -u says.
void take_size_preset(SplitRequest& split) {
    // The size text becomes the preset's byte count and the unit single bytes, so any -u given is
    // ignored. The mode test keeps a -k keyword that happens to spell a medium as text.
    if (const SizePreset* preset = find_size_preset(split.size_text);
        preset != nullptr && split.mode == SplitMode::by_size) {
        split.size_text = number_text(preset->bytes);
        split.unit_factor = unit_byte;
    }
}

// split -: standard input is cut, under the name --name gives, which stands for the
// source from here on. Empty on success, else the error.
std::string take_standard_input(SplitDraft& draft) {
    CliArguments& parsed = draft.parsed;
    // From here on, "-" as the source means standard input.
    parsed.from_standard_input = *draft.source == "-";
    if (!parsed.from_standard_input) {
        // --name without "-" is an error rather than being quietly ignored.
        return draft.stream_name ? "--name is for split - (standard input) only" : "";
    }
    const auto& name = draft.stream_name;
    // The name must be a bare file name: not empty, no "/", and not "." or "..".
    if (!name || name->empty() || name->find('/') != std::string::npos || *name == "." ||
        *name == "..") {
        return "split - needs --name NAME: the file name a merge gives back";
    }
    if (parsed.split.mode != SplitMode::by_size) {
        return "split - cuts by size only (-s): -n and -k need the whole length first";
    }
    if (parsed.options.encrypt_pieces) {
        return "split - can't take -e: its image records the length first";
    }
    if (parsed.options.backup_before_split || parsed.options.delete_after_split) {
        return "split - has no source file to back up or trash";
    }
    // The source becomes NAME, so source_path below holds NAME and not "-".
    draft.source = *name;
    return {};
}

CliParse parse_split(const std::vector<std::string>& arguments) {
    SplitDraft draft;
    draft.parsed.command = CliArguments::Command::split;
    draft.parsed.options = command_line_defaults();
    // KB is the unit unless -u or a medium preset changes it.
    draft.parsed.split.unit_factor = unit_kb;
    if (auto error = read_split_arguments(arguments, draft); !error.empty()) {
        return failure(std::move(error));
    }
    if (auto error = missing_or_repeated_choice(draft); !error.empty()) {
        return failure(std::move(error));
    }
    // Runs after the one-choice checks, so only a single mode is looked at, and before the
    // standard-input checks, so "split - -s cd" is judged as a byte-sized split.
    take_size_preset(draft.parsed.split);
    if (auto error = take_standard_input(draft); !error.empty()) {
        return failure(std::move(error));
    }
    const CliArguments& parsed = draft.parsed;
    // Checked last, after the standard-input rules, so a stdin split with --join-script and a
    // password reports this message.
    if (parsed.options.write_join_scripts &&
        (draft.passwords == 1 || parsed.options.encrypt_pieces)) {
        return failure(
            "--join-script can't go with -e or a password: the scripts join plain pieces and "
            "can't decipher them");
    }
    // Copied from the draft only once every check has passed.
    draft.parsed.split.source_path = *draft.source;
    CliParse result;
    result.arguments = std::move(draft.parsed);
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
        // -y, -o and --delete-pieces belong to merge alone. For verify and repair they fall
        // through to take_file and come back as unknown options.
        if (argument == "-y" && command == CliArguments::Command::merge) {
            parsed.yes_to_all = true;
        } else if (argument == "--password-file") {
            // An empty next word counts as missing, the same as no next word.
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
            // "-o -" chooses standard output; any other value is kept as the merge target, whether
            // file or folder.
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
        // arguments[0] is the command word, so the message reads, for example, "verify needs a
        // manifest".
        return failure(arguments[0] + " needs a manifest");
    }
    parsed.manifest_path = *manifest;
    return result;
}

}  // namespace

CliParse parse_cli_arguments(const std::vector<std::string>& arguments) {
    // The scan runs before the command word is checked, so --help or -h anywhere before "--"
    // returns a default CliParse with no error, even after an unknown command.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            return {};
        }
        if (argument == "--") {
            break;
        }
        // The value of an option is never taken for --help.
        if (takes_value(argument)) {
            // The skip uses split's list of value options for every command, so "merge m -o
            // --help" skips --help too.
            ++i;
        }
    }
    // Checked after the help scan, which an empty list passes through without effect.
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
    // Command words match exactly, so "Split" is unknown.
    return failure("unknown command " + arguments[0]);
}

std::string cli_usage() {
    // The options, defaults and restrictions described here must stay in step with the parsers
    // above; for example, the KB default and the medium names match parse_split and
    // take_size_preset.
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
           "                    terminal (Argon2id, then AES-256-GCM or ChaCha20-Poly1305):\n"
           "                    without it nobody reads them, and a wrong password or a\n"
           "                    changed piece is found\n"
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
