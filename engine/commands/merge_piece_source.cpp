#include "engine/commands/merge_piece_source.h"

namespace sundrel {

PieceState PiecesAsTheyAre::stream(std::int32_t index, const PieceStreamer::Sink& sink,
                                   Digest* whole) {
    const auto i = static_cast<std::size_t>(index);
    const PieceState state = streamer_.stream(plan_.pieces[i], sink, whole);
    // A failed target or a cancel says nothing of the piece.
    if (plan_.check && state != PieceState::cancelled && state != PieceState::sink_failed) {
        listed_[i].matched = state == PieceState::intact;
    }
    return state;
}

}  // namespace sundrel
