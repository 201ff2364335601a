#include "engine/commands/source_backup.h"

#include "engine/base/messages.h"
#include "engine/manifest/naming.h"
#include "foundation/path_parts.h"

namespace sundrel {

bool SourceBackup::make_backup(const std::string& source, const FileSystem::CopyWatch& watch) {
    // The previous copy goes first, unless it is the file being split now.
    if (!backup_path_.empty() && backup_path_ != source &&
        !files_.same_file(backup_path_, source)) {
        delete_backup();
    }
    const std::string path = backup_path_of(source);
    if (path == source || files_.same_file(path, source)) {
        // A ".bak" source is its own backup path: copying would do nothing and a later
        // delete_backup would delete the source, so no backup is made or remembered.
        backup_source_path_.clear();
        backup_path_.clear();
        copy_made_ = false;
        set_restore_enabled(false);
        return false;
    }
    backup_source_path_ = source;
    backup_path_ = path;
    // Only a copy this run made is ever deleted: a failed copy leaves whatever file of
    // that name was there before.
    copy_made_ = files_.copy_file_watched(source, path, watch);
    set_restore_enabled(true);
    return copy_made_;
}

void SourceBackup::discard_backup() {
    delete_backup();
    backup_source_path_.clear();
    backup_path_.clear();
    set_restore_enabled(false);
}

void SourceBackup::restore_backup() {
    set_restore_enabled(false);
    if (files_.entry_kind(backup_path_) == EntryKind::regular) {
        // Never replaces: a file that took the source's place meanwhile stays.
        if (files_.rename_file(backup_path_, backup_source_path_)) {
            copy_made_ = false;
        }
        return;
    }
    prompter_.inform("\"" + backup_path_ + messages::backup_missing_tail, caption_notice,
                     MessageIcon::error);
}

void SourceBackup::delete_backup() {
    if (copy_made_ && !backup_path_.empty()) {
        files_.delete_file(backup_path_);
    }
    copy_made_ = false;
}

void SourceBackup::set_restore_enabled(bool enabled) {
    restore_enabled_ = enabled;
    if (on_restore_enabled) {
        on_restore_enabled(enabled);
    }
}

}  // namespace sundrel
