#pragma once

#include <string>
#include <string_view>

namespace sundrel {

// The settings file: a profile file in GBK on disk, read and written here in UTF-8.
// It is private to the user (mode 0600), as it records where the user's files are.
class SettingsFile {
  public:
    explicit SettingsFile(std::string path) : path_(std::move(path)) {}

    const std::string& path() const { return path_; }

    // The stored value, or `default_value` when the file, section or key is missing.
    std::string read(std::string_view section, std::string_view key,
                     std::string_view default_value = {}) const;
    // Stores the value, creating the folder and the file as needed. Failures are silent:
    // a setting that can't be stored is simply not remembered.
    void write(std::string_view section, std::string_view key, std::string_view value) const;
    // Takes away every permission but the owner's read and write; silent when the file
    // isn't there.
    void keep_private() const;

  private:
    std::string path_;
};

// $XDG_CONFIG_HOME/sundrel/tirn.icx, with ~/.config when XDG_CONFIG_HOME is unset,
// empty or relative.
std::string default_settings_path();

}  // namespace sundrel
