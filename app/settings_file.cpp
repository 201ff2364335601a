/*
 * Stands between UTF-8 callers and a GBK profile file: text is converted on the way in and on the
 * way out. Every write also creates the folder when it is missing and resets the file to owner
 * read and write.
 */
#include "app/settings_file.h"

#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>

#include "foundation/gbk_text.h"
#include "foundation/path_parts.h"
#include "foundation/profile_file.h"

namespace sundrel {

std::string SettingsFile::read(std::string_view section, std::string_view key,
                               std::string_view default_value) const {
    // A default with no GBK form is passed on as empty.
    const auto on_disk_default = utf8_to_gbk(default_value);
    const std::string raw =
        profile_read(path_, gbk(section), gbk(key), on_disk_default.value_or(std::string()));
    // A value that isn't GBK (edited by hand) reads as empty, like a key without value.
    return gbk_to_utf8(raw).value_or(std::string());
}

void SettingsFile::write(std::string_view section, std::string_view key,
                         std::string_view value) const {
    const auto on_disk = utf8_to_gbk(value);
    // A value that GBK can't hold is dropped before anything on disk changes.
    if (!on_disk) {
        return;
    }
    std::error_code error;
    const std::string folder = directory_of(path_);
    if (!folder.empty() && !std::filesystem::exists(folder, error)) {
        // A folder made for the settings is the user's alone, like the file.
        if (std::filesystem::create_directories(folder, error)) {
            // Only a folder made here gets owner-only mode; errors land in error and are ignored.
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
        }
    }
    profile_write(path_, gbk(section), gbk(key), *on_disk);
    keep_private();
}

void SettingsFile::keep_private() const {
    if (!path_.empty()) {
        ::chmod(path_.c_str(), S_IRUSR | S_IWUSR);
    }
}

std::string default_settings_path() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // Only an absolute value is used: e.g. cfg falls back to $HOME/.config, and with no HOME the
    // base is /.config.
    if (config != nullptr && config[0] == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home != nullptr ? home : "") + "/.config";
    }
    return ensure_trailing_backslash(base) + "sundrel/tirn.icx";
}

}  // namespace sundrel
