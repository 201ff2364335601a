#pragma once

#include "engine/base/piece_state.h"

namespace sundrel {

// The word `verify` prints in front of a file's path, for every kind of set.
inline const char* piece_state_word(PieceState state) {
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

}  // namespace sundrel
