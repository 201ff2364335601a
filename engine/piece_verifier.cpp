/*
 * Checks each piece of a merge plan through PieceStreamer without writing anything, and records
 * one state per piece in plan order. When the plan carries check data and is not enciphered, the
 * sink also feeds every piece's bytes, in order, into one SHA-256 of the joined file. That
 * whole-file result is compared with the recorded size and hash only when every piece proved
 * usable. A cancel returns the report as it stands.
 */
#include "engine/piece_verifier.h"

#include "engine/sha256.h"

namespace sundrel {

// An empty piece list counts as all usable.
bool VerifyReport::all_pieces_usable() const {
    for (const Piece& piece : pieces) {
        if (!usable(piece.state)) {
            return false;
        }
    }
    return true;
}

VerifyReport verify_pieces(const MergePlan& plan, FileSystem& files, ProgressMeter& meter) {
    VerifyReport report;
    report.has_check_data = plan.check.has_value();
    PieceStreamer streamer(files, meter);
    Sha256 whole;
    std::int64_t whole_size = 0;
    const bool check_whole = plan.check && !plan.enciphered;
    const auto count = static_cast<std::int32_t>(plan.pieces.size());
    // n runs from 1 so that the meter shows "piece n of count".
    for (std::int32_t n = 1; n <= count; ++n) {
        const PieceEntry& piece = plan.pieces[static_cast<std::size_t>(n - 1)];
        meter.set_step(ProgressStep::checking, n, count);
        // The sink never refuses, so sink_failed does not arise here. Bytes reach the whole digest
        // as each block is read.
        const PieceState state = streamer.stream(piece, [&](std::span<const std::uint8_t> bytes) {
            if (check_whole) {
                whole.update(bytes);
                whole_size += static_cast<std::int64_t>(bytes.size());
            }
            return true;
        });
        report.pieces.push_back({piece.path, state});
        // Stops at once: later pieces are not listed, and whole_intact stays unset.
        if (state == PieceState::cancelled) {
            return report;
        }
    }
    // Both size and hash must match; whole_intact stays unset when any piece is unusable.
    if (check_whole && report.all_pieces_usable()) {
        report.whole_intact =
            whole_size == plan.check->whole.size && whole.finish_hex() == plan.check->whole.hash;
    }
    return report;
}

}  // namespace sundrel
