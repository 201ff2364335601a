#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/digest.h"
#include "engine/file_system.h"
#include "engine/foreign_set.h"

namespace sundrel {

// One value a check file records for a piece or for the joined file.
struct Expectation {
    DigestKind kind = DigestKind::sha256;
    std::string hex;
    std::optional<std::int64_t> size;
    friend bool operator==(const Expectation&, const Expectation&) = default;
};

// Every line of the check files in a set's folder that names one of its pieces or the
// joined file; lines naming anything else are left out.
struct SetCheckData {
    std::vector<std::vector<Expectation>> pieces;  // piece n at n - 1
    std::vector<Expectation> whole;
    std::vector<std::string> used;       // check files with at least one such line
    std::vector<std::string> malformed;  // check files by name that could not be read

    bool empty() const;
    // True when a line of its own vouches for piece `index`.
    bool piece_checked(std::size_t index) const { return !pieces[index].empty(); }
};

// Reads the check files beside the set (see check_file.h). `target` is where the
// joined file goes; lines naming it or the set's own target name are the whole file's.
SetCheckData gather_set_check_data(FileSystem& files, const ForeignSet& set,
                                   const std::string& target);

}  // namespace sundrel
