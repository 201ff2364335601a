#pragma once

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/base/file_system.h"

namespace sundrel {

// How the pieces of a set written without a manifest are named.
enum class SetStyle {
    numbered,          // NAME.001, NAME.002, … (3 or more digits, from 000 or 001)
    shell_alphabetic,  // PREFIXaa, PREFIXab, … (then PREFIXzaaa … when the run grows)
    shell_numeric,     // PREFIX00, PREFIX01, … (then PREFIX9000 …)
    own_numbered,      // NAME_1.ext, NAME_2.ext, … as a split writes them
};

// A set recognised from one piece's name and the names beside it.
struct ForeignSet {
    SetStyle style = SetStyle::numbered;
    std::string folder;               // the pieces' directory, ending in "/"
    std::string target;               // the joined file beside the pieces
    std::vector<std::string> pieces;  // every consecutive piece from the first, in order
    // The first piece missing before a later one that is there; empty when the run
    // has no hole.
    std::string gap;
};

// Nothing when the name fits no style (or, for the shell styles, the file is no
// member of a run that starts with its first piece). `path` is absolute. `also_named`:
// names in the folder that check data mentions; one of the set's form that isn't there
// makes the pieces before it end in a gap.
std::optional<ForeignSet> recognise_set(FileSystem& files, const std::string& path,
                                        const std::unordered_set<std::string>& also_named = {});

}  // namespace sundrel
