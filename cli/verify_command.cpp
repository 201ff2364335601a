/*
 * Prints a verify report and maps it to an exit status. print_verify returns early for a refused
 * or cancelled check. Otherwise print_lines writes a line for each check file, piece and recovery
 * piece, and print_summary picks one closing sentence and the status: 0 when intact or present, 3
 * when repairable, 1 otherwise.
 */
#include "cli/verify_command.h"

#include "cli/piece_state_word.h"
#include "engine/base/foreign_messages.h"

namespace sundrel {
namespace {

// A file that belongs to another set gets that word whatever its state.
const char* word(PieceState state, bool of_this_set) {
    return of_this_set ? piece_state_word(state) : "NOT OF THIS SET";
}

// The check files of a set without a manifest, each file's line, and the whole file's.
void print_lines(const SetReport& report, std::ostream& out, std::ostream& err) {
    // Check files that couldn't be used are reported on the error stream, apart from the listing.
    for (const std::string& path : report.ignored_check_files) {
        err << messages::check_file_malformed_head << path << messages::check_file_malformed_tail
            << "\n";
    }
    for (const std::string& path : report.check_files) {
        out << "Check data: " << path << "\n";
    }
    for (const SetReport::Piece& piece : report.pieces) {
        out << word(piece.state, piece.of_this_set) << "  " << piece.path;
        if (!piece.reason.empty()) {
            out << "  (" << piece.reason << ")";
        }
        out << "\n";
    }
    if (!report.has_check_data) {
        out << (report.from_manifest
                    ? "The manifest has no check data: only the presence of the pieces was "
                      "checked.\n"
                    : "No check data names these pieces: only their presence was checked.\n");
    }
    for (const SetReport::RecoveryPiece& piece : report.recovery) {
        out << word(piece.state, piece.of_this_set) << "  " << piece.path << "\n";
    }
    // whole_intact is optional: absent when the whole file was not compared, and then no line is
    // printed.
    if (report.whole_intact) {
        out << (*report.whole_intact ? "OK" : "DIFFERENT") << "  whole file " << report.target
            << "\n";
    }
    if (report.whole_needs_password) {
        out << "The whole file was not checked: it needs the password (--password-file).\n";
    }
}

int print_recovery_summary(const SetReport& report, std::ostream& out) {
    if (report.ending == SetReport::Ending::intact) {
        out << "All " << report.pieces.size() << " pieces and " << report.recovery.size()
            << " recovery pieces intact.\n";
        return 0;
    }
    out << report.bad_pieces << " of " << report.pieces.size() << " pieces and "
        << report.bad_recovery << " of " << report.recovery.size()
        << " recovery pieces missing or damaged.\n";
    // spare_losses is dereferenced only for a repairable ending, so it must hold a value then.
    if (report.ending == SetReport::Ending::repairable) {
        out << "Repairable: merge or repair rebuilds them; " << *report.spare_losses
            << " more lost files could still be rebuilt.\n";
        return 3;
    }
    // Reached for any ending other than intact or repairable.
    out << "Not repairable: fewer recovery pieces are intact than files are lost.\n";
    return 1;
}

int print_summary(const SetReport& report, std::ostream& out) {
    // The order of checks decides the status: foreign files first, then a whole-file mismatch,
    // then the recovery count, then bad pieces.
    if (report.foreign > 0) {
        out << report.foreign << " listed files are not named as this set's files.\n";
        return 1;
    }
    if (report.whole_intact && !*report.whole_intact) {
        out << (report.from_manifest
                    ? "The pieces are intact but do not join into the file that was split.\n"
                    : "The pieces do not join into the file the check data describes.\n");
        return 1;
    }
    if (report.has_recovery) {
        // With recovery pieces, lost pieces can still end in 3 instead of 1.
        return print_recovery_summary(report, out);
    }
    if (report.bad_pieces > 0) {
        out << report.bad_pieces << " of " << report.pieces.size()
            << " pieces missing or damaged.\n";
        return 1;
    }
    // Without a manifest and without check data, nothing vouches for the bytes.
    const bool vouched = report.from_manifest || report.has_check_data;
    // Without a manifest or check data, 5 found pieces print "All 5 pieces present."
    out << "All " << report.pieces.size() << " pieces " << (vouched ? "intact" : "present")
        << ".\n";
    return 0;
}

}  // namespace

int print_verify(const SetReport& report, std::ostream& out, std::ostream& err) {
    // A refusal prints only its text and a cancelled check prints nothing; both exit 1.
    if (report.ending == SetReport::Ending::refused) {
        err << report.refusal << "\n";
        return 1;
    }
    if (report.ending == SetReport::Ending::cancelled) {
        return 1;
    }
    print_lines(report, out, err);
    return print_summary(report, out);
}

}  // namespace sundrel
