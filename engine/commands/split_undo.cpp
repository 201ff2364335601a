/*
 * Deletes each file the split listed and discards any backup it made; clearing both makes a later
 * call, such as the destructor's, do nothing.
 */
#include "engine/commands/split_undo.h"

#include "engine/commands/source_backup.h"

namespace sundrel {

void SplitUndo::roll_back() {
    for (const std::string& path : written_) {
        files_.delete_file(path);
    }
    written_.clear();
    if (backup_made_) {
        backup_.discard_backup();
        backup_made_ = false;
    }
}

}  // namespace sundrel
