#include "cli/verify_command.h"

#include "cli/piece_state_word.h"

namespace sundrel {
namespace {

const char* word(PieceState state, bool of_this_set) {
    return of_this_set ? piece_state_word(state) : "NOT OF THIS SET";
}

}  // namespace

int print_verify(const SetReport& report, std::ostream& out, std::ostream& err) {
    using Ending = SetReport::Ending;
    if (report.ending == Ending::refused) {
        err << report.refusal << "\n";
        return 1;
    }
    if (report.ending == Ending::cancelled) {
        return 1;
    }
    for (const SetReport::Piece& piece : report.pieces) {
        out << word(piece.state, piece.of_this_set) << "  " << piece.path;
        if (!piece.reason.empty()) {
            out << "  (" << piece.reason << ")";
        }
        out << "\n";
    }
    if (!report.has_check_data) {
        out << "The manifest has no check data: only the presence of the pieces was checked.\n";
    }
    for (const SetReport::RecoveryPiece& piece : report.recovery) {
        out << word(piece.state, piece.of_this_set) << "  " << piece.path << "\n";
    }
    if (report.whole_intact) {
        out << (*report.whole_intact ? "OK" : "DIFFERENT") << "  whole file " << report.target
            << "\n";
    }
    if (report.whole_needs_password) {
        out << "The whole file was not checked: it needs the password (--password-file).\n";
    }
    if (report.foreign > 0) {
        out << report.foreign << " listed files are not named as this set's files.\n";
        return 1;
    }
    if (report.whole_intact && !*report.whole_intact) {
        out << "The pieces are intact but do not join into the file that was split.\n";
        return 1;
    }
    if (report.has_recovery) {
        if (report.ending == Ending::intact) {
            out << "All " << report.pieces.size() << " pieces and " << report.recovery.size()
                << " recovery pieces intact.\n";
            return 0;
        }
        out << report.bad_pieces << " of " << report.pieces.size() << " pieces and "
            << report.bad_recovery << " of " << report.recovery.size()
            << " recovery pieces missing or damaged.\n";
        if (report.ending == Ending::repairable) {
            out << "Repairable: merge or repair rebuilds them; " << *report.spare_losses
                << " more lost files could still be rebuilt.\n";
            return 3;
        }
        out << "Not repairable: fewer recovery pieces are intact than files are lost.\n";
        return 1;
    }
    if (report.bad_pieces > 0) {
        out << report.bad_pieces << " of " << report.pieces.size()
            << " pieces missing or damaged.\n";
        return 1;
    }
    out << "All " << report.pieces.size() << " pieces intact.\n";
    return 0;
}

}  // namespace sundrel
