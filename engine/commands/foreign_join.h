#pragma once

#include <optional>
#include <string>

#include "engine/base/command_outcome.h"
#include "engine/base/engine_context.h"
#include "engine/base/file_system.h"

namespace sundrel {

// What becomes of the pieces once the joined file is in place.
enum class PieceDisposal {
    keep,
    remove,  // pieces their own check line vouches for are deleted, the rest trashed
    ask,     // asked first, then as `remove`
};

struct ForeignJoinRequest {
    std::string piece_path;  // absolute: any piece of the set
    // Where the joined file goes: a file path, or an existing folder to put it in under
    // the set's name. Empty: beside the pieces.
    std::string target;
    PieceDisposal disposal = PieceDisposal::keep;
};

// True when `path` names a piece of a set this command can join without a manifest
// (not a piece of ours whose manifest lies beside it).
bool is_foreign_piece(FileSystem& files, const std::string& path);

// The manifest beside `path` when `path` is one of our own pieces (NAME_N.ext) whose
// set's manifest is there: such a piece is merged, verified and repaired through it.
std::optional<std::string> own_manifest_of_piece(FileSystem& files, const std::string& path);

// Joins a set written without a manifest (see foreign_set.h), checked against every
// line of the check files beside it, into a staged file put in place only when all
// of it matched.
CommandOutcome join_foreign_set(const ForeignJoinRequest& request, const EngineContext& context);

}  // namespace sundrel
