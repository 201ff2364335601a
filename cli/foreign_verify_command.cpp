/*
 * Verifies a set of pieces without a manifest through verify_foreign_set and prints the result,
 * returning the exit status. Malformed check files go to err. Used check files, one state line per
 * piece, a gap line and the whole-file result go to out. A whole-file mismatch outranks the piece
 * count.
 */
#include "cli/foreign_verify_command.h"

#include "cli/piece_state_word.h"
#include "engine/base/foreign_messages.h"
#include "engine/base/messages.h"
#include "engine/commands/foreign_verify.h"
#include "engine/manifest/foreign_set.h"

namespace sundrel {

int run_foreign_verify(const std::string& piece_path, FileSystem& files, std::ostream& out,
                       std::ostream& err) {
    ProgressMeter meter(nullptr, nullptr);
    const auto verified = verify_foreign_set(piece_path, files, meter);
    if (!verified) {
        err << messages::manifest_wrong << "\n";
        return 1;
    }
    const ForeignVerifyReport& report = *verified;
    const ForeignSet* set = &report.set;
    for (const std::string& path : report.check.malformed) {
        err << messages::check_file_malformed_head << path << messages::check_file_malformed_tail
            << "\n";
    }
    for (const std::string& path : report.check.used) {
        out << "Check data: " << path << "\n";
    }
    // Counts unusable pieces plus one for a gap: four pieces with one damaged and a gap print "2
    // of 5 pieces missing or damaged."
    std::size_t bad = 0;
    for (const ForeignVerifyReport::Piece& piece : report.pieces) {
        out << piece_state_word(piece.state) << "  " << piece.path << "\n";
        bad += usable(piece.state) ? 0 : 1;
    }
    if (!set->gap.empty()) {
        out << "MISSING  " << set->gap << "\n";
        ++bad;
    }
    if (report.whole_intact) {
        out << (*report.whole_intact ? "OK" : "DIFFERENT") << "  whole file " << set->target
            << "\n";
    }
    if (report.check.empty()) {
        out << "No check data names these pieces: only their presence was checked.\n";
    }
    // Returns 1 even when every piece is usable.
    if (report.whole_intact && !*report.whole_intact) {
        out << "The pieces do not join into the file the check data describes.\n";
        return 1;
    }
    if (bad > 0) {
        out << bad << " of " << report.pieces.size() + (set->gap.empty() ? 0 : 1)
            << " pieces missing or damaged.\n";
        return 1;
    }
    // Reached only with no gap and no bad piece.
    out << "All " << report.pieces.size() << " pieces "
        << (report.check.empty() ? "present" : "intact") << ".\n";
    return 0;
}

}  // namespace sundrel
