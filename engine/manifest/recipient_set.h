#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/manifest/check_data.h"

namespace sundrel {

// A piece as a recipient without this program sees it: its name in the pieces'
// folder and what was written.
struct RecipientPiece {
    std::string name;
    FileCheck check;
};

// What the sums file and the join scripts are made from. Every name is relative to
// the pieces' folder, where those files are written too.
struct RecipientSet {
    std::string target_name;
    std::vector<RecipientPiece> pieces;
    // The plain file's size and SHA-256; none when the pieces are enciphered, since
    // the recipient can't check the file itself then.
    std::optional<FileCheck> whole;
};

}  // namespace sundrel
