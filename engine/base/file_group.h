#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/base/file_system.h"

namespace sundrel {

// A few files a command must not write over (a source, a manifest, pieces, check
// files): tells whether a path names one of them, spelt the same or as another name
// of the same file (a link, a hard link, a path through ".."). Each file is looked at
// once, when added; a question costs one look at the path asked about.
class FileGroup {
  public:
    explicit FileGroup(FileSystem& files) : files_(files) {}

    // A file that is missing now counts by its spelling only.
    void add(const std::string& path);

    bool names_one(const std::string& path) const;

  private:
    struct Member {
        std::string path;
        std::optional<FileIdentity> identity;
    };

    FileSystem& files_;
    std::vector<Member> members_;
};

}  // namespace sundrel
