#include "cli/cli_runner.h"

#include <optional>
#include <ostream>

#include <unistd.h>

#include "cli/cli_arguments.h"
#include "cli/foreign_verify_command.h"
#include "cli/password_prompter.h"
#include "cli/progress_line.h"
#include "cli/progress_line_prompter.h"
#include "cli/repair_command.h"
#include "cli/signal_cancel.h"
#include "cli/terminal_prompter.h"
#include "cli/verify_command.h"
#include "engine/base/messages.h"
#include "engine/base/reporting_desktop.h"
#include "engine/commands/foreign_join.h"
#include "engine/commands/merge_command.h"
#include "engine/commands/source_backup.h"
#include "engine/commands/split_command.h"
#include "foundation/absolute_path.h"
#include "foundation/path_parts.h"

namespace sundrel {

int run_cli(const std::vector<std::string>& arguments, FileSystem& files, Desktop& desktop,
            const CliStreams& streams) {
    const CliParse parse = parse_cli_arguments(arguments);
    if (!parse.error.empty()) {
        streams.err << "sundrel-cli: " << parse.error << "\n\n" << cli_usage();
        return 2;
    }
    CliArguments parsed = parse.arguments;
    // One of our own pieces given instead of its manifest beside it: the manifest, with
    // its check data, is what merges, verifies and repairs the set.
    const bool reads_a_set = parsed.command == CliArguments::Command::merge ||
                             parsed.command == CliArguments::Command::verify ||
                             parsed.command == CliArguments::Command::repair;
    if (const auto manifest =
            reads_a_set && parsed.manifest_path != "-"
                ? own_manifest_of_piece(files, absolute_path(parsed.manifest_path))
                : std::nullopt) {
        parsed.manifest_path = *manifest;
    }
    if (parsed.command == CliArguments::Command::help) {
        streams.out << cli_usage();
        return 0;
    }

    // A piece of a set without a manifest rather than a manifest.
    const bool foreign = (parsed.command == CliArguments::Command::merge ||
                          parsed.command == CliArguments::Command::verify) &&
                         is_foreign_piece(files, absolute_path(parsed.manifest_path));
    if (!foreign && (!parsed.merge_target.empty() || parsed.delete_pieces)) {
        streams.err << "sundrel-cli: -o and --delete-pieces are for a set without a manifest\n\n"
                    << cli_usage();
        return 2;
    }
    if (foreign && parsed.to_standard_output) {
        streams.err << "sundrel-cli: -o - (standard output) is for a merge of a manifest\n\n"
                    << cli_usage();
        return 2;
    }
    if (parsed.command == CliArguments::Command::verify && foreign) {
        return run_foreign_verify(absolute_path(parsed.manifest_path), files, streams.out,
                                  streams.err);
    }

    // Standard output carries the file, standard input the data: the messages go to
    // standard error and no question is read from standard input.
    const bool data_on_output = parsed.to_standard_output;
    const bool data_on_input = parsed.from_standard_input;
    TerminalPrompter prompter(parsed.yes_to_all, streams.interactive && !data_on_input, streams.in,
                              data_on_output ? streams.err : streams.out, streams.err);
    SourceBackup backup(files, prompter);
    FixedOptions options(parsed.options);
    PasswordPrompter asking(prompter, parsed.password_file, streams.err);

    // Progress on a terminal, and Ctrl-C or SIGTERM as a cancel.
    CancelToken cancel;
    const SignalCancel signals(cancel);
    std::optional<ProgressLine> line;
    if (streams.progress_terminal && !parsed.quiet) {
        line.emplace(streams.err, [fd = streams.terminal_fd] { return terminal_columns(fd); });
    }
    ProgressLinePrompter questions(asking, line ? &*line : nullptr);
    // A trash that can't be reached is told like every other message.
    ReportingDesktop reporting_desktop(desktop, questions);
    const EngineContext context{
        questions, files, reporting_desktop, options, backup, line ? &*line : nullptr, &cancel};

    // Verify and repair print their reports; what follows a cancel is as for the others.
    if (parsed.command == CliArguments::Command::verify ||
        parsed.command == CliArguments::Command::repair) {
        const std::string manifest = absolute_path(parsed.manifest_path);
        bool cancelled = false;
        int status = 0;
        if (parsed.command == CliArguments::Command::verify) {
            const SetReport report =
                verify_manifest(manifest, context, !parsed.password_file.empty());
            cancelled = report.ending == SetReport::Ending::cancelled;
            if (line) {
                line->finish(!cancelled && report.ending != SetReport::Ending::refused);
            }
            status = print_verify(report, streams.out, streams.err);
        } else {
            const RepairReport report = repair_manifest(manifest, context);
            cancelled = report.ending == RepairReport::Ending::cancelled;
            if (line) {
                line->finish(report.ending == RepairReport::Ending::intact);
            }
            status = print_repair(report, streams.out, streams.err);
        }
        streams.out.clear();
        streams.err.clear();
        if (!cancelled) {
            return status;
        }
        streams.err << messages::cancelled << std::endl;
        return signals.signal() != 0 ? signals.exit_status() : 1;
    }

    CommandOutcome outcome;
    if (parsed.command == CliArguments::Command::split && data_on_input) {
        SplitRequest request = parsed.split;
        request.save_directory = ensure_trailing_backslash(
            absolute_path(parsed.output_directory.empty() ? "." : parsed.output_directory));
        request.source_path = request.save_directory + request.source_path;
        const auto input = streams.standard_input ? streams.standard_input() : nullptr;
        request.input_stream = input.get();
        outcome = input ? split_file(request, context) : CommandOutcome::stopped;
    } else if (parsed.command == CliArguments::Command::split) {
        SplitRequest request = parsed.split;
        request.source_path = absolute_path(request.source_path);
        request.save_directory =
            parsed.output_directory.empty()
                ? directory_of(request.source_path)
                : ensure_trailing_backslash(absolute_path(parsed.output_directory));
        outcome = split_file(request, context);
    } else if (data_on_output) {
        const auto output = streams.standard_output ? streams.standard_output() : nullptr;
        outcome = output ? merge_to_stream(absolute_path(parsed.manifest_path), *output, context)
                         : CommandOutcome::stopped;
    } else if (foreign) {
        const ForeignJoinRequest request{
            absolute_path(parsed.manifest_path),
            parsed.merge_target.empty() ? std::string() : absolute_path(parsed.merge_target),
            parsed.delete_pieces ? PieceDisposal::remove : PieceDisposal::keep};
        outcome = join_foreign_set(request, context);
    } else {
        outcome = merge_from_manifest(absolute_path(parsed.manifest_path), context);
    }
    if (line) {
        line->finish(outcome == CommandOutcome::completed);
    }
    // A signal may have cut a write to the terminal short; the messages still go out.
    streams.out.clear();
    streams.err.clear();
    prompter.finish(outcome);
    if (outcome == CommandOutcome::cancelled) {
        streams.err << messages::cancelled << std::endl;
    }
    if (outcome == CommandOutcome::completed) {
        return 0;  // a cancel that came too late to stop it
    }
    return signals.signal() != 0 ? signals.exit_status() : 1;
}

}  // namespace sundrel
