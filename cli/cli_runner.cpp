#include "cli/cli_runner.h"

#include <memory>
#include <ostream>

#include <unistd.h>

#include "cli/cli_arguments.h"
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
#include "engine/commands/foreign_verify.h"
#include "engine/commands/merge_command.h"
#include "engine/commands/source_backup.h"
#include "engine/commands/split_command.h"
#include "foundation/absolute_path.h"
#include "foundation/path_parts.h"

namespace sundrel {
namespace {

using Command = CliArguments::Command;

// Every path of the command line against the current directory, once: all that follows
// takes them as they are. A split's pieces go where -o says, or beside its source; those
// of split - (where the source is only the name the file gets) into the current folder.
void make_paths_absolute(CliArguments& parsed) {
    if (parsed.from_standard_input && parsed.output_directory.empty()) {
        parsed.output_directory = std::string(".");  // bare, GCC 12 warns (-Wrestrict)
    }
    SplitRequest& split = parsed.split;
    for (std::string* path :
         {&parsed.manifest_path, &parsed.merge_target, &parsed.output_directory,
          &parsed.password_file, parsed.from_standard_input ? nullptr : &split.source_path}) {
        if (path != nullptr && !path->empty()) {
            *path = absolute_path(*path);
        }
    }
    if (parsed.command != Command::split) {
        return;
    }
    split.save_directory = parsed.output_directory.empty()
                               ? directory_of(split.source_path)
                               : ensure_trailing_backslash(parsed.output_directory);
    if (parsed.from_standard_input) {
        split.source_path = split.save_directory + split.source_path;
    }
}

// What was given as a set to read: one of our own pieces stands for its manifest beside
// it, which holds the set's check data; true when it is a piece of a set without one.
bool take_set(CliArguments& parsed, FileSystem& files) {
    if (parsed.command != Command::merge && parsed.command != Command::verify &&
        parsed.command != Command::repair) {
        return false;
    }
    if (const auto manifest = own_manifest_of_piece(files, parsed.manifest_path)) {
        parsed.manifest_path = *manifest;
    }
    return parsed.command != Command::repair && is_foreign_piece(files, parsed.manifest_path);
}

// The options only one kind of set takes; empty when they fit.
std::string misplaced_option(const CliArguments& parsed, bool foreign) {
    if (!foreign && (!parsed.merge_target.empty() || parsed.delete_pieces)) {
        return "-o and --delete-pieces are for a set without a manifest";
    }
    if (foreign && parsed.to_standard_output) {
        return "-o - (standard output) is for a merge of a manifest";
    }
    return {};
}

// One command's run: questions on the terminal (or answered by -y), progress on its
// line, and Ctrl-C or SIGTERM as a cancel while it lives.
class CliSession {
  public:
    CliSession(const CliArguments& parsed, FileSystem& files, Desktop& desktop,
               const CliStreams& streams)
        : parsed_(parsed),
          streams_(streams),
          // Standard output carries the file, standard input the data: the messages go
          // to standard error and no question is read from standard input.
          prompter_(parsed.yes_to_all, streams.interactive && !parsed.from_standard_input,
                    streams.in, parsed.to_standard_output ? streams.err : streams.out, streams.err),
          backup_(files, prompter_),
          options_(parsed.options),
          asking_(prompter_, parsed.password_file, streams.err),
          signals_(cancel_),
          line_(streams.progress_terminal && !parsed.quiet
                    ? std::make_unique<ProgressLine>(
                          streams.err, [fd = streams.terminal_fd] { return terminal_columns(fd); })
                    : nullptr),
          questions_(asking_, line_.get()),
          // A trash that can't be reached is told like every other message.
          desktop_(desktop, questions_),
          context_{questions_, files, desktop_, options_, backup_, line_.get(), &cancel_} {}

    // Verify and repair print their reports; what follows a cancel is as for the others.
    int verify(bool foreign) {
        const SetReport report = foreign ? verify_foreign_set(parsed_.manifest_path, context_)
                                         : verify_manifest(parsed_.manifest_path, context_,
                                                           !parsed_.password_file.empty());
        const bool cancelled = report.ending == SetReport::Ending::cancelled;
        end_line(!cancelled && report.ending != SetReport::Ending::refused);
        return end_report(cancelled, print_verify(report, streams_.out, streams_.err));
    }

    int repair() {
        const RepairReport report = repair_manifest(parsed_.manifest_path, context_);
        end_line(report.ending == RepairReport::Ending::intact);
        return end_report(report.ending == RepairReport::Ending::cancelled,
                          print_repair(report, streams_.out, streams_.err));
    }

    int split_or_merge(bool foreign) {
        const CommandOutcome outcome = run_command(foreign);
        end_line(outcome == CommandOutcome::completed);
        prompter_.finish(outcome);
        if (outcome == CommandOutcome::cancelled) {
            streams_.err << messages::cancelled << std::endl;
        }
        if (outcome == CommandOutcome::completed) {
            return 0;  // a cancel that came too late to stop it
        }
        return stopped_status();
    }

  private:
    CommandOutcome run_command(bool foreign) {
        if (parsed_.command == Command::split) {
            SplitRequest request = parsed_.split;
            std::unique_ptr<ImageStream> input;
            if (parsed_.from_standard_input) {
                input = streams_.standard_input ? streams_.standard_input() : nullptr;
                if (!input) {
                    return CommandOutcome::stopped;
                }
                request.input_stream = input.get();
            }
            return split_file(request, context_);
        }
        if (parsed_.to_standard_output) {
            const auto output = streams_.standard_output ? streams_.standard_output() : nullptr;
            return output ? merge_to_stream(parsed_.manifest_path, *output, context_)
                          : CommandOutcome::stopped;
        }
        if (foreign) {
            return join_foreign_set(
                {parsed_.manifest_path, parsed_.merge_target,
                 parsed_.delete_pieces ? PieceDisposal::remove : PieceDisposal::keep},
                context_);
        }
        return merge_from_manifest(parsed_.manifest_path, context_);
    }

    // The progress line ends before anything else is printed; and a signal may have cut
    // a write to the terminal short: the messages still go out.
    void end_line(bool completed) {
        if (line_) {
            line_->finish(completed);
        }
        streams_.out.clear();
        streams_.err.clear();
    }

    int end_report(bool cancelled, int status) {
        if (!cancelled) {
            return status;
        }
        streams_.err << messages::cancelled << std::endl;
        return stopped_status();
    }

    int stopped_status() const { return signals_.signal() != 0 ? signals_.exit_status() : 1; }

    const CliArguments& parsed_;
    const CliStreams& streams_;
    TerminalPrompter prompter_;
    SourceBackup backup_;
    FixedOptions options_;
    PasswordPrompter asking_;
    CancelToken cancel_;
    const SignalCancel signals_;
    const std::unique_ptr<ProgressLine> line_;
    ProgressLinePrompter questions_;
    ReportingDesktop desktop_;
    const EngineContext context_;
};

}  // namespace

int run_cli(const std::vector<std::string>& arguments, FileSystem& files, Desktop& desktop,
            const CliStreams& streams) {
    const CliParse parse = parse_cli_arguments(arguments);
    if (!parse.error.empty()) {
        streams.err << "sundrel-cli: " << parse.error << "\n\n" << cli_usage();
        return 2;
    }
    CliArguments parsed = parse.arguments;
    if (parsed.command == Command::help) {
        streams.out << cli_usage();
        return 0;
    }
    make_paths_absolute(parsed);
    const bool foreign = take_set(parsed, files);
    if (const std::string misplaced = misplaced_option(parsed, foreign); !misplaced.empty()) {
        streams.err << "sundrel-cli: " << misplaced << "\n\n" << cli_usage();
        return 2;
    }

    CliSession session(parsed, files, desktop, streams);
    switch (parsed.command) {
        case Command::verify:
            return session.verify(foreign);
        case Command::repair:
            return session.repair();
        default:
            return session.split_or_merge(foreign);
    }
}

}  // namespace sundrel
