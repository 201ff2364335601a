#pragma once

#include <functional>
#include <string>

#include "engine/base/file_system.h"
#include "engine/base/prompter.h"

namespace sundrel {

// The ".bak" copy made before a split, remembered for the run of the program.
class SourceBackup {
  public:
    SourceBackup(FileSystem& files, Prompter& prompter) : files_(files), prompter_(prompter) {}

    // Deletes the previous copy, copies the source to directory + base name + ".bak"
    // and enables the restore. A source that is its own backup path is not copied.
    // `watch` is told the bytes copied; when it says stop, no copy is left. True when a
    // copy was made.
    bool make_backup(const std::string& source, const FileSystem::CopyWatch& watch = {});
    // Deletes the copy just made and disables the restore: for a command that failed
    // or was cancelled after making it, so nothing of it is left.
    void discard_backup();
    // Renames the copy back; never replaces an existing file.
    void restore_backup();
    void delete_backup();

    const std::string& backup_source_path() const { return backup_source_path_; }
    const std::string& backup_path() const { return backup_path_; }
    bool restore_enabled() const { return restore_enabled_; }

    // Called whenever the restore command is enabled or disabled.
    std::function<void(bool)> on_restore_enabled;

  private:
    void set_restore_enabled(bool enabled);

    FileSystem& files_;
    Prompter& prompter_;
    std::string backup_source_path_;
    std::string backup_path_;
    bool copy_made_ = false;  // the file at backup_path_ is this run's copy
    bool restore_enabled_ = false;
};

}  // namespace sundrel
