#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/base/digest.h"
#include "engine/base/file_system.h"
#include "engine/manifest/check_file.h"
#include "engine/manifest/foreign_set.h"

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

// The check files of a folder (see check_file.h), each read once: its lines, or
// nothing when it isn't in its format.
struct FolderCheckFiles {
    struct File {
        std::string path;
        std::optional<std::vector<CheckLine>> lines;
    };
    std::vector<File> files;  // in name order
};
FolderCheckFiles read_check_files(FileSystem& files, const std::string& folder);

// The names of files in the folder itself that the lines mention.
std::unordered_set<std::string> names_mentioned(const FolderCheckFiles& check_files);

// The lines that concern the set. `target` is where the joined file goes; lines naming
// it or the set's own target name are the whole file's. Check files that are pieces or
// the target are no check data.
SetCheckData gather_set_check_data(const FolderCheckFiles& check_files, const ForeignSet& set,
                                   const std::string& target);

}  // namespace sundrel
