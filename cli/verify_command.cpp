#include "cli/verify_command.h"

#include "engine/merge_plan.h"
#include "engine/messages.h"
#include "engine/piece_verifier.h"
#include "engine/recovery_report.h"
#include "engine/set_slots.h"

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

// The end of a verify of a set with recovery pieces: 0 intact, 3 repairable, 1 not.
int recovery_summary(const RecoveryReport& report, std::size_t bad_pieces, std::ostream& out) {
    const RecoveryCheck& check = report.check;
    std::size_t bad_recovery = 0;
    for (const PieceState state : check.recovery) {
        bad_recovery += state == PieceState::intact ? 0 : 1;
    }
    if (check.intact()) {
        out << "All " << check.pieces.size() << " pieces and " << check.recovery.size()
            << " recovery pieces intact.\n";
        return 0;
    }
    out << bad_pieces << " of " << check.pieces.size() << " pieces and " << bad_recovery << " of "
        << check.recovery.size() << " recovery pieces missing or damaged.\n";
    if (const auto spare = check.spare_losses()) {
        out << "Repairable: merge or repair rebuilds them; " << *spare
            << " more lost files could still be rebuilt.\n";
        return 3;
    }
    out << "Not repairable: fewer recovery pieces are intact than files are lost.\n";
    return 1;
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
    // A listed file of another name is not the set's, whatever its bytes.
    const SetSlots slots(plan->target, plan->numbered_digits);
    std::size_t foreign = 0;
    const auto foreign_word = [&](const std::string& path, SetSlot slot, const char* word) {
        if (slots.bears_name_of(path, slot)) {
            return word;
        }
        ++foreign;
        return "NOT OF THIS SET";
    };
    std::size_t bad = 0;
    std::int64_t n = 0;
    for (const VerifyReport::Piece& piece : report.pieces) {
        out << foreign_word(piece.path, {SetSlot::Kind::piece, ++n}, state_word(piece.state))
            << "  " << piece.path << "\n";
        bad += usable(piece.state) ? 0 : 1;
    }
    if (!report.has_check_data) {
        out << "The manifest has no check data: only the presence of the pieces was checked.\n";
    }
    const auto recovery = report_recovery(*plan, report, files);
    if (recovery) {
        std::int64_t i = 0;
        for (const RecoveryReport::Piece& piece : recovery->recovery) {
            out << foreign_word(piece.path, {SetSlot::Kind::recovery, ++i}, state_word(piece.state))
                << "  " << piece.path << "\n";
        }
    }
    if (report.whole_intact) {
        out << (*report.whole_intact ? "OK" : "DIFFERENT") << "  whole file " << plan->target
            << "\n";
    }
    if (foreign > 0) {
        out << foreign << " listed files are not named as this set's files.\n";
        return 1;
    }
    if (report.whole_intact && !*report.whole_intact) {
        out << "The pieces are intact but do not join into the file that was split.\n";
        return 1;
    }
    if (recovery) {
        return recovery_summary(*recovery, bad, out);
    }
    if (bad > 0) {
        out << bad << " of " << report.pieces.size() << " pieces missing or damaged.\n";
        return 1;
    }
    out << "All " << report.pieces.size() << " pieces intact.\n";
    return 0;
}

}  // namespace sundrel
