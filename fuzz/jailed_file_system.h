#pragma once

#include <memory>
#include <string>

#include "engine/base/file_system.h"
#include "platform/linux_file_system.h"

namespace sundrel::fuzzing {

// The real file operations, for paths inside one directory only: a fuzzed manifest
// may name any file, and the harness must never read, write or delete one outside.
// Everything else fails as a missing file would.
class JailedFileSystem : public FileSystem {
  public:
    // `jail` is an absolute directory path ending in "/".
    explicit JailedFileSystem(std::string jail) : jail_(std::move(jail)) {}

    // Inside the jail: absolute, under it, with no ".." component. A relative path
    // would be taken from the working directory, which is not the jail.
    bool inside(const std::string& path) const;

    // A folder of the user's own files (absolute, ending in "/"): they may be read, as a
    // manifest may name them as pieces, and any attempt to change one is remembered.
    void allow_reading(std::string folder) { readable_ = std::move(folder); }
    bool in_readable(const std::string& path) const;
    // True once anything tried to write, replace, delete or rename a readable file.
    bool reached_readable() const { return !reached_path_.empty(); }
    const std::string& reached_path() const { return reached_path_; }
    // For the desktop's trash.
    void note_change(const std::string& path) {
        if (reached_path_.empty() && in_readable(path)) {
            reached_path_ = path;
        }
    }

    std::unique_ptr<InputFile> open_read(const std::string& path) override;
    std::unique_ptr<OutputFile> create(const std::string& path, std::uint32_t permissions) override;
    std::unique_ptr<OutputFile> create_beside(const std::string& target,
                                              std::uint32_t permissions) override;
    bool replace(const std::string& temporary, const std::string& target) override;
    std::unique_ptr<StagedFile> stage(const std::string& target,
                                      std::uint32_t permissions) override;
    void remove_stale_staging(const std::string& target) override;
    bool replaceable(const std::string& path) override;
    bool delete_file(const std::string& path) override;
    bool copy_file(const std::string& from, const std::string& to) override;
    bool rename_file(const std::string& from, const std::string& to) override;
    bool same_file(const std::string& a, const std::string& b) override;
    std::optional<FileIdentity> identity(const std::string& path) override;
    EntryKind entry_kind(const std::string& path) override;
    std::string real_folder(const std::string& folder) override;
    std::unordered_set<std::string> folder_names(const std::string& folder) override;

  private:
    std::string jail_;
    std::string readable_;
    std::string reached_path_;  // the first readable file a change was tried on
    LinuxFileSystem real_;
};

}  // namespace sundrel::fuzzing
