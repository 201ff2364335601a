#pragma once

namespace sundrel {

// What reading or checking one file of a set (a piece or a recovery piece) found.
enum class PieceState {
    intact,       // size and hash as recorded
    unchecked,    // read whole; nothing recorded to compare with
    missing,      // nothing at its path
    wrong_size,   // not the size recorded; not read
    damaged,      // the size recorded, another hash
    unreadable,   // there, but it can't be opened or read
    sink_failed,  // the receiver of the bytes failed
    cancelled,
};

// True when the state lets a merge go on.
inline bool usable(PieceState state) {
    return state == PieceState::intact || state == PieceState::unchecked;
}

// What the check of a set keeps of a file: intact, missing, the wrong size, or damaged
// (any other hash, a read that failed, or a file not known to be intact).
inline PieceState checked_state(PieceState state) {
    switch (state) {
        case PieceState::intact:
        case PieceState::missing:
        case PieceState::wrong_size:
            return state;
        default:
            return PieceState::damaged;
    }
}

}  // namespace sundrel
