/*
 * Verifies a set of pieces that has no manifest against the check files in the folder of the given
 * piece. verify_foreign_set recognises the set and gathers its check data. It then hands the
 * pieces to check_pieces, which streams each one through a SetChecker and records one state per
 * piece in the SetReport. A hole in the numbering is appended as a missing piece. The ending is
 * broken when any piece is bad or the whole-file check failed.
 */
#include "engine/commands/foreign_verify.h"

#include <cstdint>

#include "engine/base/file_error.h"
#include "engine/base/messages.h"
#include "engine/base/progress_meter.h"
#include "engine/commands/set_checker.h"
#include "engine/manifest/foreign_set.h"
#include "engine/manifest/set_check_data.h"
#include "engine/stream/piece_streamer.h"
#include "foundation/path_parts.h"

namespace sundrel {
namespace {

// Reads the pieces in order through the checker into the report; false when cancelled.
bool check_pieces(const ForeignSet& set, const SetCheckData& check, FileSystem& files,
                  ProgressMeter& meter, SetReport& report) {
    // Only pieces that open add their size; this sum drives the meter and is the length passed to
    // the whole-file check.
    std::int64_t total = 0;
    for (const std::string& path : set.pieces) {
        if (auto in = files.open_read(path)) {
            total += in->size();
        }
    }
    meter.set_total(total);
    SetChecker checker(check);
    PieceStreamer streamer(files, meter);
    bool all_read = true;
    const auto count = static_cast<std::int32_t>(set.pieces.size());
    for (std::size_t i = 0; i < set.pieces.size(); ++i) {
        meter.set_step(ProgressStep::checking, static_cast<std::int32_t>(i + 1), count);
        checker.begin_piece(i);
        // Cleared for each piece so that an unreadable piece's reason text is its own, not one
        // left behind by an earlier piece.
        clear_file_error();
        PieceState state = streamer.stream({set.pieces[i], std::nullopt},
                                           [&checker](std::span<const std::uint8_t> bytes) {
                                               checker.update(bytes);
                                               return true;
                                           });
        if (state == PieceState::cancelled) {
            return false;
        }
        // Read whole: the check files' lines decide; none for it leaves it unchecked.
        if (state == PieceState::unchecked) {
            if (!checker.end_piece(streamer.last_hash())) {
                state = PieceState::damaged;
            } else if (check.piece_checked(i)) {
                // A piece whose checksum agreed but that no line names stays unchecked rather than
                // intact.
                state = PieceState::intact;
            }
        } else {
            // Any piece not read whole leaves the whole-file result unset, since the checker did
            // not see every byte.
            all_read = false;
        }
        report.pieces.push_back(
            {set.pieces[i], state, true,
             state == PieceState::unreadable ? take_file_error_text() : std::string()});
        report.bad_pieces += usable(state) ? 0 : 1;
    }
    if (all_read && !check.whole.empty()) {
        report.whole_intact = checker.whole_matches(total);
    }
    return true;
}

}  // namespace

SetReport verify_foreign_set(const std::string& piece_path, const EngineContext& context) {
    SetReport report;
    report.from_manifest = false;
    ProgressMeter meter(context.progress, context.cancel);
    meter.set_step(ProgressStep::checking);
    const FolderCheckFiles check_files = read_check_files(context.files, directory_of(piece_path));
    const auto set = recognise_set(context.files, piece_path, names_mentioned(check_files));
    if (!set) {
        report.refusal = messages::manifest_wrong;
        return report;
    }
    const SetCheckData check = gather_set_check_data(check_files, *set, set->target);
    report.target = set->target;
    report.has_check_data = !check.empty();
    report.check_files = check.used;
    report.ignored_check_files = check.malformed;
    if (!check_pieces(*set, check, context.files, meter, report)) {
        // A cancelled check returns without the hole entry and without finishing the meter.
        report.ending = SetReport::Ending::cancelled;
        return report;
    }
    // The first hole in the numbering: a piece that should be there and isn't.
    if (!set->gap.empty()) {
        report.pieces.push_back({set->gap, PieceState::missing, true, {}});
        ++report.bad_pieces;
    }
    meter.finish();
    // An empty whole_intact means the whole file was not judged, and that alone does not make the
    // set broken.
    const bool whole_differs = report.whole_intact && !*report.whole_intact;
    report.ending = report.bad_pieces > 0 || whole_differs ? SetReport::Ending::broken
                                                           : SetReport::Ending::intact;
    return report;
}

}  // namespace sundrel
