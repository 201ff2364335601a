#include "cli/verify_command.h"

#include "engine/merge_plan.h"
#include "engine/messages.h"
#include "engine/piece_verifier.h"

namespace sundrel {
namespace {

const char* state_word(PieceState state) {
    switch (state) {
        case PieceState::intact:
            return "OK";
        case PieceState::unchecked:
            return "PRESENT";
        case PieceState::missing:
            return "MISSING";
        case PieceState::wrong_size:
            return "WRONG SIZE";
        case PieceState::damaged:
            return "DAMAGED";
        case PieceState::unreadable:
        case PieceState::sink_failed:
            return "UNREADABLE";
        case PieceState::cancelled:
            return "CANCELLED";
    }
    return "?";
}

}  // namespace

int run_verify(const std::string& manifest_path, FileSystem& files, std::ostream& out,
               std::ostream& err) {
    const auto plan = plan_merge(manifest_path);
    if (!plan) {
        err << messages::manifest_wrong << "\n";
        return 1;
    }
    ProgressMeter meter(nullptr, nullptr);
    const VerifyReport report = verify_pieces(*plan, files, meter);
    std::size_t bad = 0;
    for (const VerifyReport::Piece& piece : report.pieces) {
        out << state_word(piece.state) << "  " << piece.path << "\n";
        bad += usable(piece.state) ? 0 : 1;
    }
    if (!report.has_check_data) {
        out << "The manifest has no check data: only the presence of the pieces was checked.\n";
    }
    if (report.whole_intact) {
        out << (*report.whole_intact ? "OK" : "DIFFERENT") << "  whole file " << plan->target
            << "\n";
    }
    if (bad > 0) {
        out << bad << " of " << report.pieces.size() << " pieces missing or damaged.\n";
        return 1;
    }
    if (report.whole_intact && !*report.whole_intact) {
        out << "The pieces are intact but do not join into the file that was split.\n";
        return 1;
    }
    out << "All " << report.pieces.size() << " pieces intact.\n";
    return 0;
}

}  // namespace sundrel
