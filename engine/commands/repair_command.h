#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/base/engine_context.h"

namespace sundrel {

// What a repair of a manifest's set did. Front ends print it.
struct RepairReport {
    enum class Ending {
        intact,    // nothing was lost, or everything lost is rebuilt and in place
        refused,   // nothing written: `refusal` says why
        failed,    // the repair stopped: `refusal` says why
        cancelled  // nothing half-written is left
    };
    Ending ending = Ending::refused;
    std::string refusal;
    // The system's reason when a file could not be read or written ("Permission
    // denied"); front ends show it after the refusal.
    std::string reason;
    std::size_t pieces = 0;
    std::size_t recovery_pieces = 0;
    // Lost files found intact under their slot's name beside the manifest.
    std::vector<std::string> found;
    struct Repaired {
        std::string path;
        std::string recorded;  // where the manifest put it, when written elsewhere
    };
    std::vector<Repaired> repaired;
};

// Rewrites the missing or damaged pieces and recovery pieces of the manifest's set in
// place from the others, only at a path of the slot's own name that holds nothing of the
// user's, and merges nothing. Progress and cancel come from the context (checking, then
// recovering); a cancel leaves no rebuilt file half-written.
RepairReport repair_manifest(const std::string& manifest_path, const EngineContext& context);

}  // namespace sundrel
