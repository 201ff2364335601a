#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/file_system.h"
#include "engine/merge_plan.h"
#include "engine/piece_streamer.h"
#include "engine/progress_meter.h"

namespace sundrel {

// What a check of a manifest's pieces found, without writing anything.
struct VerifyReport {
    bool has_check_data = false;
    struct Piece {
        std::string path;
        PieceState state = PieceState::missing;
    };
    std::vector<Piece> pieces;
    // The joined plain pieces against the whole file's record; checked only where it
    // costs no more than reading the pieces (plain pieces, every piece intact).
    std::optional<bool> whole_intact;

    bool all_pieces_usable() const;
};

VerifyReport verify_pieces(const MergePlan& plan, FileSystem& files, ProgressMeter& meter);

}  // namespace sundrel
