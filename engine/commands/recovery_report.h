#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/base/file_system.h"
#include "engine/commands/merge_plan.h"
#include "engine/commands/piece_verifier.h"
#include "engine/recovery/recovery_set.h"

namespace sundrel {

// What verify adds for a manifest with recovery pieces: the state of each recovery
// piece, and of the whole set, the pieces included.
struct RecoveryReport {
    struct Piece {
        std::string path;
        PieceState state = PieceState::missing;
    };
    std::vector<Piece> recovery;
    RecoveryCheck check;
};

// Checks the recovery pieces of `plan` and counts them with the pieces as `pieces`
// found them. Nothing when the manifest records no recovery pieces. A cancel stops it
// between recovery pieces (check.cancelled).
std::optional<RecoveryReport> report_recovery(const MergePlan& plan, const VerifyReport& pieces,
                                              FileSystem& files,
                                              const CancelToken* cancel = nullptr);

}  // namespace sundrel
