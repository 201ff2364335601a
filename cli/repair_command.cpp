/*
 * Prints a repair report: a FOUND line for each file found and a REPAIRED line for each rewritten
 * file. It then prints a summary or the refusal, and turns the ending into the exit status.
 */
#include "cli/repair_command.h"

namespace sundrel {

int print_repair(const RepairReport& report, std::ostream& out, std::ostream& err) {
    for (const std::string& path : report.found) {
        out << "FOUND     " << path << "\n";
    }
    for (const RepairReport::Repaired& repaired : report.repaired) {
        out << "REPAIRED  " << repaired.path;
        // When recorded is set, the line also gives the name the manifest records for the file.
        if (!repaired.recorded.empty()) {
            out << "  (beside the manifest under its own name; recorded as " << repaired.recorded
                << ")";
        }
        out << "\n";
    }
    switch (report.ending) {
        case RepairReport::Ending::intact:
            out << "All " << report.pieces << " pieces and " << report.recovery_pieces
                << " recovery pieces intact.\n";
            return 0;
        case RepairReport::Ending::refused:
        case RepairReport::Ending::failed:
            // The reason, when present, follows the refusal in parentheses.
            err << report.refusal << (report.reason.empty() ? "" : " (" + report.reason + ")")
                << "\n";
            return 1;
        case RepairReport::Ending::cancelled:
            // A cancelled repair prints no summary and exits 1, like a failure.
            break;
    }
    return 1;
}

}  // namespace sundrel
