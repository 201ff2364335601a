#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/file_system.h"
#include "engine/merge_plan.h"
#include "engine/password_stream.h"
#include "engine/piece_streamer.h"
#include "engine/progress_meter.h"

namespace sundrel {

// What a check of a manifest's pieces found, without writing anything.
struct VerifyReport {
    bool has_check_data = false;
    struct Piece {
        std::string path;
        PieceState state = PieceState::missing;
        std::string reason;  // the system's, when it could not be read
    };
    std::vector<Piece> pieces;
    // The joined pieces, deciphered with `key` for a password split, against the whole
    // file's record; checked when every piece is intact and the pieces are plain or
    // their key is known.
    std::optional<bool> whole_intact;

    bool all_pieces_usable() const;
};

VerifyReport verify_pieces(const MergePlan& plan, FileSystem& files, ProgressMeter& meter,
                           const PasswordKey* key = nullptr);

}  // namespace sundrel
