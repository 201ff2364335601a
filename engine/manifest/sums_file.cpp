/*
 * Builds the text of a sha256sum-style sums file for a recipient set, and the path it is written
 * to. sums_text writes one line per piece in order, then one for the whole file only when its
 * check is present, each escaped by sums_line.
 */
#include "engine/manifest/sums_file.h"

#include "foundation/path_parts.h"

namespace sundrel {
namespace {

// sha256sum marks a line whose name it escaped with a leading backslash.
std::string sums_line(const std::string& hash, const std::string& name) {
    std::string escaped;
    bool marked = false;
    for (const char c : name) {
        if (c == '\\') {
            escaped += "\\\\";
            marked = true;
        } else if (c == '\n') {
            escaped += "\\n";
            marked = true;
        } else if (c == '\r') {
            escaped += "\\r";
            marked = true;
        } else {
            escaped += c;
        }
    }
    // Two spaces separate hash and name; for hash "ab12" and name "x\y" the line is "\ab12  x\\y"
    // followed by a newline.
    return (marked ? "\\" : "") + hash + "  " + escaped + "\n";
}

}  // namespace

std::string sums_path_of(const std::string& save_directory, const std::string& source_path) {
    return save_directory + file_name_of(source_path) + ".sha256";
}

std::string sums_text(const RecipientSet& set) {
    std::string text;
    for (const RecipientPiece& piece : set.pieces) {
        text += sums_line(piece.check.hash, piece.name);
    }
    if (set.whole) {
        text += sums_line(set.whole->hash, set.target_name);
    }
    return text;
}

}  // namespace sundrel
