#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/base/file_system.h"
#include "engine/base/progress_meter.h"
#include "engine/commands/merge_plan.h"
#include "engine/password/password_stream.h"
#include "engine/stream/piece_streamer.h"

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
