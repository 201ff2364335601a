#include "platform/type_registration.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/file_replace.h"
#include "platform/app_icons.h"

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

std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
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

std::string xml_escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string mime_package(const std::string& mime_type, const std::string& word) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
           "  <mime-type type=\"" +
           xml_escaped(mime_type) +
           "\">\n"
           "    <comment>Sundrel piece manifest</comment>\n"
           "    <comment xml:lang=\"zh_CN\">分割配置文件</comment>\n"
           "    <icon name=\"sundrel\"/>\n"
           "    <generic-icon name=\"application-x-generic\"/>\n"
           "    <glob pattern=\"*." +
           xml_escaped(word) +
           "\" case-sensitive=\"false\"/>\n"
           "  </mime-type>\n"
           "</mime-info>\n";
}

std::string desktop_entry(const std::string& mime_type, const std::string& program_path) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.5\n"
           "Name=Sundrel\n"
           "Comment=Split files into pieces and join them again\n"
           "Comment[zh_CN]=文件分割与合并\n"
           "Exec=" +
           desktop_exec_argument(program_path) +
           " %f\n"
           "Icon=sundrel\n"
           "Terminal=false\n"
           "MimeType=" +
           mime_type +
           ";\n"
           "Categories=Utility;\n";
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

}  // namespace

std::string desktop_exec_argument(const std::string& argument) {
    static constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    const bool quote = argument.empty() || argument.find_first_of(reserved) != std::string::npos;
    std::string exec;
    if (quote) {
        exec += '"';
    }
    for (const char c : argument) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) {
            exec += '\\';
        }
        exec += c;
        if (c == '%') {
            exec += '%';
        }
    }
    if (quote) {
        exec += '"';
    }
    // The string-value escapes come on top of the quoting.
    std::string value;
    for (const char c : exec) {
        switch (c) {
            case '\\':
                value += "\\\\";
                break;
            case '\n':
                value += "\\n";
                break;
            case '\t':
                value += "\\t";
                break;
            case '\r':
                value += "\\r";
                break;
            default:
                value += c;
        }
    }
    return value;
}

bool register_file_type(const std::string& word, const std::string& program_path) {
    const std::string data = data_home();
    if (data.empty() || !is_type_word(word)) {
        return false;
    }
    const std::string mime_type = "application/x-sundrel-" + lower(word);
    const AppIcons& icons = app_icons();
    const std::string hicolor = data + "/icons/hicolor";
    // In this order, each only after the one before it succeeded: the association
    // itself first, the icons after it.
    const bool ok =
        write_file_atomically(data + "/mime/packages", "sundrel-" + lower(word) + ".xml",
                              mime_package(mime_type, word)) &&
        write_file_atomically(data + "/applications", "sundrel.desktop",
                              desktop_entry(mime_type, program_path)) &&
        write_file_atomically(hicolor + "/16x16/apps", "sundrel.png", icons.png16) &&
        write_file_atomically(hicolor + "/32x32/apps", "sundrel.png", icons.png32) &&
        write_file_atomically(hicolor + "/scalable/apps", "sundrel.svg", icons.svg);
    run_quietly("update-mime-database", data + "/mime");
    run_quietly("update-desktop-database", data + "/applications");
    return ok;
}

}  // namespace sundrel
