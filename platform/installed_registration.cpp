#include "platform/installed_registration.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/desktop_files.h"
#include "platform/type_registration.h"

namespace sundrel {

namespace {

namespace fs = std::filesystem;

// The path with links resolved as far as it exists, for comparing folders.
fs::path resolved(const fs::path& path) {
    std::error_code error;
    const fs::path result = fs::weakly_canonical(path, error);
    return error ? path.lexically_normal() : result;
}

bool is_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool is_system_data_folder(const fs::path& folder) {
    const char* setting = std::getenv("XDG_DATA_DIRS");
    std::string_view folders = setting != nullptr && setting[0] != '\0'
                                   ? std::string_view(setting)
                                   : std::string_view("/usr/local/share/:/usr/share/");
    const fs::path wanted = resolved(folder);
    while (!folders.empty()) {
        const std::size_t colon = folders.find(':');
        const std::string_view entry = folders.substr(0, colon);
        // Relative entries are invalid and ignored.
        if (!entry.empty() && entry.front() == '/' && resolved(fs::path(entry)) == wanted) {
            return true;
        }
        folders.remove_prefix(colon == std::string_view::npos ? folders.size() : colon + 1);
    }
    return false;
}

}  // namespace

bool installation_covers(const std::string& word, const std::string& program_path) {
    if (program_path.empty() || program_path.front() != '/') {
        return false;
    }
    const fs::path share = resolved(program_path).parent_path().parent_path() / "share";
    return is_system_data_folder(share) && is_file(share / "applications" / desktop_entry_file) &&
           is_file(share / "mime" / "packages" / mime_package_file(word));
}

void refresh_file_type_registration(const std::string& word, const std::string& program_path) {
    if (!installation_covers(word, program_path)) {
        register_file_type(word, program_path);
        return;
    }
    // An entry naming this program itself is left alone, and so is one that names the
    // program without a folder, as a menu editor's copy of the installed entry does.
    const std::string registered = user_registered_program();
    if (!registered.empty() && registered.front() == '/' &&
        resolved(registered) != resolved(program_path)) {
        unregister_file_type(word);
    }
}

}  // namespace sundrel
