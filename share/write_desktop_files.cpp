// Writes the desktop entry and the MIME package that an installation ships, from the
// same code with which a copy of the program registers itself for its user:
//   write_desktop_files FOLDER PROGRAM
// PROGRAM is what the entry starts: the program's name when the installation puts it
// on PATH, else its full path.
#include <fstream>
#include <iostream>
#include <string>

#include "engine/manifest/naming.h"
#include "platform/desktop_files.h"

namespace {

bool write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::cerr << "write_desktop_files: cannot write " << path << '\n';
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: write_desktop_files FOLDER PROGRAM\n";
        return 2;
    }
    const std::string folder = argv[1];
    const std::string word(sundrel::manifest_extension.substr(1));
    const bool written =
        write(folder + "/" + sundrel::desktop_entry_file, sundrel::desktop_entry(word, argv[2])) &&
        write(folder + "/" + sundrel::mime_package_file(word), sundrel::mime_package(word));
    return written ? 0 : 1;
}
