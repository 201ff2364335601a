#pragma once

#include <string>
#include <vector>

#include "engine/base/file_system.h"

namespace sundrel {

class SourceBackup;

// Everything a split wrote, and the backup it made: all of it goes again unless the
// split commits, so a split that fails or is cancelled leaves the files as they were
// before it. Only files the split itself created are listed; the source stays.
class SplitUndo {
  public:
    SplitUndo(FileSystem& files, SourceBackup& backup) : files_(files), backup_(backup) {}
    ~SplitUndo() { roll_back(); }
    SplitUndo(const SplitUndo&) = delete;
    SplitUndo& operator=(const SplitUndo&) = delete;

    // A file this split created at `path`.
    void wrote(std::string path) { written_.push_back(std::move(path)); }
    void made_backup() { backup_made_ = true; }
    const std::vector<std::string>& written() const { return written_; }

    // Removes what was written and the backup made, once; nothing after commit(). Every
    // writer of those files must be done with them first.
    void roll_back();
    void commit() {
        written_.clear();
        backup_made_ = false;
    }

  private:
    FileSystem& files_;
    SourceBackup& backup_;
    std::vector<std::string> written_;
    bool backup_made_ = false;
};

}  // namespace sundrel
