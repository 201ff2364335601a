/*
 * Reads the check files found in a folder and sorts their lines into what each piece of a set, and
 * its joined file, is expected to be. read_check_files keeps the names whose format
 * check_format_of recognises, reads them in name order and parses each, leaving a file without
 * lines when it can't be read or parsed. names_mentioned and gather_set_check_data both work from
 * that single read. gather_set_check_data maps each line's name into the set's folder and files it
 * under the matching piece, under the whole file or nowhere, and lists which check files
 * contributed and which were malformed.
 */
#include "engine/manifest/set_check_data.h"

#include <algorithm>
#include <unordered_map>

#include "engine/manifest/check_file.h"
#include "foundation/byte_buffer.h"

namespace sundrel {
namespace {

// A check file longer than this is no check file: a million lines of SHA-512.
constexpr std::int64_t max_check_file_size = std::int64_t{256} << 20;

// The path a line's name stands for: relative names are the folder's.
std::string path_named(std::string name, const std::string& folder) {
    // Leading "./" parts are dropped one after another, so "././a.001" becomes "a.001"; a name
    // starting with "/" stands as given, and any other is appended to folder as is, so folder must
    // end in a separator.
    while (name.starts_with("./")) {
        name.erase(0, 2);
    }
    return name.starts_with('/') ? name : folder + name;
}

// The size limit is checked before the buffer is allocated, so an oversized file costs no memory;
// an unopenable, oversized or unreadable file all give nothing.
std::optional<std::string> read_text(FileSystem& files, const std::string& path) {
    auto in = files.open_read(path);
    if (!in || in->size() > max_check_file_size) {
        return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(in->size()), '\0');
    if (!in->read_at(0, std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()))) {
        return std::nullopt;
    }
    return text;
}

}  // namespace

// The used and malformed lists are not consulted, so data holding only malformed files still
// counts as empty.
bool SetCheckData::empty() const {
    if (!whole.empty()) {
        return false;
    }
    for (const auto& piece : pieces) {
        if (!piece.empty()) {
            return false;
        }
    }
    return true;
}

FolderCheckFiles read_check_files(FileSystem& files, const std::string& folder) {
    std::vector<std::string> names;
    for (const std::string& name : files.folder_names(folder)) {
        if (check_format_of(name)) {
            names.push_back(name);
        }
    }
    // The same order on every run, so the malformed files are named in the same order.
    std::sort(names.begin(), names.end());
    FolderCheckFiles read;
    for (const std::string& name : names) {
        const std::string path = folder + name;
        const auto text = read_text(files, path);
        // A file that can't be read and one that reads but doesn't parse both end up with no
        // lines.
        read.files.push_back(
            {path, text ? parse_check_file(*check_format_of(name), *text) : std::nullopt});
    }
    return read;
}

std::unordered_set<std::string> names_mentioned(const FolderCheckFiles& check_files) {
    std::unordered_set<std::string> names;
    for (const auto& file : check_files.files) {
        if (!file.lines) {
            continue;
        }
        for (const CheckLine& line : *file.lines) {
            std::string name = line.name;
            while (name.starts_with("./")) {
                name.erase(0, 2);
            }
            // Only names with no slash left count: "./a.001" gives "a.001", while "sub/a.001" and
            // "/tmp/a.001" are skipped.
            if (name.find('/') == std::string::npos) {
                names.insert(std::move(name));
            }
        }
    }
    return names;
}

SetCheckData gather_set_check_data(const FolderCheckFiles& check_files, const ForeignSet& set,
                                   const std::string& target) {
    SetCheckData data;
    // One list per piece at the piece's own index, so piece_checked can be asked of every piece
    // even when no line names it.
    data.pieces.resize(set.pieces.size());
    std::unordered_map<std::string, std::size_t> piece_index;
    for (std::size_t i = 0; i < set.pieces.size(); ++i) {
        piece_index.emplace(set.pieces[i], i);
    }
    for (const auto& file : check_files.files) {
        // A check file that is itself a piece or the target is skipped before it can be called
        // malformed, since its bytes are piece data.
        if (piece_index.count(file.path) != 0 || file.path == target) {
            continue;
        }
        if (!file.lines) {
            data.malformed.push_back(file.path);
            continue;
        }
        bool used = false;
        for (const CheckLine& line : *file.lines) {
            const std::string named = path_named(line.name, set.folder);
            const Expectation expected{line.kind, line.hex, line.size};
            // A piece match wins over a target match; lines are appended, not merged, so two files
            // vouching for one piece give it two expectations.
            if (const auto at = piece_index.find(named); at != piece_index.end()) {
                data.pieces[at->second].push_back(expected);
                used = true;
            } else if (named == set.target || named == target) {
                data.whole.push_back(expected);
                used = true;
            }
        }
        // A parsed file with no line about the set appears in neither used nor malformed.
        if (used) {
            data.used.push_back(file.path);
        }
    }
    return data;
}

}  // namespace sundrel
