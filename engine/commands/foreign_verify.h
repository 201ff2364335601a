#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/base/file_system.h"
#include "engine/base/progress_meter.h"
#include "engine/manifest/foreign_set.h"
#include "engine/manifest/set_check_data.h"
#include "engine/stream/piece_streamer.h"

namespace sundrel {

// What a check of a set found without a manifest, writing nothing.
struct ForeignVerifyReport {
    ForeignSet set;
    SetCheckData check;
    struct Piece {
        std::string path;
        // intact: its lines match; unchecked: read, no line names it; damaged: a line
        // doesn't match; unreadable: it can't be read.
        PieceState state = PieceState::unchecked;
    };
    std::vector<Piece> pieces;
    // The joined pieces against the lines for the whole file, when there are any and
    // every piece could be read.
    std::optional<bool> whole_intact;

    bool intact() const;
};

// Nothing when `piece_path` names no piece of a set.
std::optional<ForeignVerifyReport> verify_foreign_set(const std::string& piece_path,
                                                      FileSystem& files, ProgressMeter& meter);

}  // namespace sundrel
