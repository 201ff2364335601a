/*
 * Declares the Linux implementation of the FileSystem interface: one method for each operation,
 * every one an override. The only state is the UnnamedFiles choice, which is fixed when the object
 * is built and kept for its whole life. Any call may come in any order, because the class holds
 * nothing else between calls. Reading, writing, staging and folder queries are each answered by
 * the file and helper classes that the implementation builds on.
 */
#pragma once

#include "engine/base/file_system.h"
#include "platform/linux_staged_file.h"

namespace sundrel {

// The file operations on Linux: kernel-side copies (copy_file_range), renames that
// never replace (renameat2 RENAME_NOREPLACE, else link then unlink), atomic replace
// with fsync of file and directory, staging in unnamed files (O_TMPFILE).
class LinuxFileSystem : public FileSystem {
  public:
    // By default, staging may use unnamed files where the file system has them; passing `never`
    // always gives the hidden file beside the target, for file systems that can't take unnamed
    // files.
    explicit LinuxFileSystem(UnnamedFiles unnamed = UnnamedFiles::when_supported)
        : unnamed_(unnamed) {}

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
    std::unique_ptr<OpenFolder> open_folder(const std::string& folder) override;
    bool copy_file(const std::string& from, const std::string& to) override;
    bool copy_file_watched(const std::string& from, const std::string& to,
                           const CopyWatch& watch) override;
    bool rename_file(const std::string& from, const std::string& to) override;
    bool same_file(const std::string& a, const std::string& b) override;
    std::optional<FileIdentity> identity(const std::string& path) override;
    std::unique_ptr<DurabilityPass> durability_pass(const std::string& folder) override;
    EntryKind entry_kind(const std::string& path) override;
    std::string real_folder(const std::string& folder) override;
    std::unordered_set<std::string> folder_names(const std::string& folder) override;
    std::optional<FolderSpace> folder_space(const std::string& folder) override;
    std::unique_ptr<ScratchFile> scratch(const std::string& folder) override;

  private:
    // Set only by the constructor and never changed afterwards.
    UnnamedFiles unnamed_;
};

}  // namespace sundrel
