#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/engine_context.h"
#include "engine/recovery/recovery_set.h"
#include "engine/stream/piece_streamer.h"

namespace sundrel {

// What a check of a set found; nothing is written. Front ends print it.
struct SetReport {
    enum class Ending {
        intact,      // every piece (and recovery piece) intact, or present without check data
        repairable,  // some lost, the recovery pieces can rebuild them
        broken,      // lost beyond repair, of another set, or not the file that was split
        cancelled,
        refused  // nothing checked: `refusal` says why (manifest, password)
    };
    Ending ending = Ending::refused;
    std::string refusal;
    std::string target;
    bool has_check_data = false;
    // False for a set found without a manifest, checked against the check files beside
    // it: those whose lines it used, and those named like check data but not in their
    // format, which were left out.
    bool from_manifest = true;
    std::vector<std::string> check_files;
    std::vector<std::string> ignored_check_files;

    struct Piece {
        std::string path;
        PieceState state = PieceState::missing;
        bool of_this_set = true;  // named as the set's file of its slot
        std::string reason;       // the system's, when it could not be read
    };
    std::vector<Piece> pieces;
    struct RecoveryPiece {
        std::string path;
        PieceState state = PieceState::missing;
        bool of_this_set = true;
    };
    bool has_recovery = false;  // the manifest records recovery pieces (with check data)
    std::vector<RecoveryPiece> recovery;

    // The joined pieces against the whole file's record, when it was checked.
    std::optional<bool> whole_intact;
    // A password split checked without its password: the whole file was not checked.
    bool whole_needs_password = false;

    std::size_t foreign = 0;          // listed files not named as this set's
    std::size_t bad_pieces = 0;       // pieces missing, damaged or unreadable
    std::size_t bad_recovery = 0;     // recovery pieces not intact
    std::optional<int> spare_losses;  // with recovery pieces, when repairable

    // The check of every file of the set, for a repair that follows.
    std::optional<RecoveryCheck> recovery_check;
};

// Checks every piece of the manifest's set against its record, the recovery pieces
// too, and the whole file where that can be known. With `ask_password` a password
// split asks the context's prompter for its password (a wrong one refuses with the
// merge's message) and then checks the whole deciphered file; without, the whole file
// of a password split is not checked. Progress and cancel come from the context; the
// prompter is asked nothing else.
SetReport verify_manifest(const std::string& manifest_path, const EngineContext& context,
                          bool ask_password);

}  // namespace sundrel
