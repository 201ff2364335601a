#include "platform/type_registration.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/file_replace.h"
#include "platform/app_icons.h"
#include "platform/desktop_files.h"

extern char** environ;

namespace sundrel {

namespace {

// Where user-level desktop data lives; empty when neither variable gives an
// absolute folder (relative values are invalid and ignored).
std::string data_home() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') {
        return data;
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.local/share";
    }
    return {};
}

bool is_type_word(const std::string& word) {
    if (word.empty()) {
        return false;
    }
    for (const char c : word) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '-' && c != '_') {
            return false;
        }
    }
    return true;
}

// mkdir -p; new folders get 0700 as the base directory rules ask.
bool make_directories(const std::string& directory) {
    for (std::size_t slash = 1; slash != std::string::npos;) {
        slash = directory.find('/', slash + 1);
        const std::string prefix = directory.substr(0, slash);
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    struct stat info {};
    return stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Readers (the cache tools, the file manager) see the old file or the new one, never a
// part. No fsync: every start writes these files again, so a file torn by a crash mends
// itself at the next start.
bool write_file_atomically(const std::string& directory, const std::string& name,
                           std::string_view bytes) {
    if (!make_directories(directory)) {
        return false;
    }
    return replace_file_contents(directory + "/" + name, bytes, 0644);
}

// Runs a cache tool found on PATH with its output discarded and waits for it; a
// missing tool or a failing run changes nothing for the caller.
void run_quietly(const char* program, const std::string& argument) {
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        return;
    }
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string program_name = program;
    std::string argument_copy = argument;
    char* argv[] = {program_name.data(), argument_copy.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

// The first argument of an Exec value, with the string escapes and the quoting that
// desktop_exec_argument() adds undone; empty when there is none.
std::string exec_program(std::string_view value) {
    std::string unescaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            unescaped += value[i];
            continue;
        }
        const char next = value[++i];
        unescaped += next == 's'   ? ' '
                     : next == 'n' ? '\n'
                     : next == 't' ? '\t'
                     : next == 'r' ? '\r'
                                   : next;
    }
    std::string program;
    const bool quoted = !unescaped.empty() && unescaped.front() == '"';
    for (std::size_t i = quoted ? 1 : 0; i < unescaped.size(); ++i) {
        const char c = unescaped[i];
        if (quoted && c == '\\' && i + 1 < unescaped.size()) {
            program += unescaped[++i];
        } else if (quoted ? c == '"' : c == ' ') {
            break;
        } else {
            program += c;
            if (c == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%') {
                ++i;
            }
        }
    }
    return program;
}

bool read_text_file(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Removes a file where there is one; true when none is left.
bool remove_if_there(const std::string& path) {
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace

std::string user_registered_program() {
    const std::string data = data_home();
    if (data.empty()) {
        return {};
    }
    std::string entry;
    if (!read_text_file(data + "/applications/" + desktop_entry_file, entry)) {
        return {};
    }
    static constexpr std::string_view key = "\nExec=";
    entry.insert(0, 1, '\n');
    const std::size_t start = entry.find(key);
    if (start == std::string::npos) {
        return {};
    }
    const std::size_t value = start + key.size();
    return exec_program(std::string_view(entry).substr(value, entry.find('\n', value) - value));
}

bool unregister_file_type(const std::string& word) {
    const std::string data = data_home();
    if (data.empty() || !is_type_word(word)) {
        return false;
    }
    const std::string hicolor = data + "/icons/hicolor";
    // The entry first: without it nothing opens the type through this registration.
    bool ok = remove_if_there(data + "/applications/" + desktop_entry_file);
    ok = remove_if_there(data + "/mime/packages/" + mime_package_file(word)) && ok;
    for (const char* icon :
         {"/16x16/apps/sundrel.png", "/32x32/apps/sundrel.png", "/scalable/apps/sundrel.svg"}) {
        ok = remove_if_there(hicolor + icon) && ok;
    }
    run_quietly("update-mime-database", data + "/mime");
    run_quietly("update-desktop-database", data + "/applications");
    return ok;
}

bool register_file_type(const std::string& word, const std::string& program_path) {
    const std::string data = data_home();
    if (data.empty() || !is_type_word(word)) {
        return false;
    }
    const AppIcons& icons = app_icons();
    const std::string hicolor = data + "/icons/hicolor";
    // In this order, each only after the one before it succeeded: the association
    // itself first, the icons after it.
    const bool ok = write_file_atomically(data + "/mime/packages", mime_package_file(word),
                                          mime_package(word)) &&
                    write_file_atomically(data + "/applications", desktop_entry_file,
                                          desktop_entry(word, program_path)) &&
                    write_file_atomically(hicolor + "/16x16/apps", "sundrel.png", icons.png16) &&
                    write_file_atomically(hicolor + "/32x32/apps", "sundrel.png", icons.png32) &&
                    write_file_atomically(hicolor + "/scalable/apps", "sundrel.svg", icons.svg);
    run_quietly("update-mime-database", data + "/mime");
    run_quietly("update-desktop-database", data + "/applications");
    return ok;
}

}  // namespace sundrel
