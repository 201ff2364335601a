#pragma once

#include <string>
#include <string_view>

#include "engine/base/file_system.h"

namespace sundrel {

// Where a merge finds what a manifest records, so a manifest reaches nothing outside
// what the user handed over and a moved or copied folder of pieces still merges.
// `folder` is the manifest's directory, ending in "/".

// True for a path recorded on Windows: a drive letter and a colon, or "\\".
bool is_windows_path(std::string_view recorded);

// A recorded path as a path on this system: a Windows path by its last "\" name,
// then a relative path against the folder.
std::string placed_in_folder(std::string_view recorded, const std::string& folder);

// A piece: where recorded; when nothing is there, the file of that name in the folder
// if one is there.
std::string resolve_piece_path(FileSystem& files, std::string_view recorded,
                               const std::string& folder);

// The rebuilt file: where recorded; beside the manifest under its recorded name when
// the recorded directory does not exist. Empty when the record names no file.
std::string resolve_target_path(FileSystem& files, std::string_view recorded,
                                const std::string& folder);

// True when `path` lies in `folder` or below it (directories compared after
// resolving their links).
bool lies_within(FileSystem& files, const std::string& path, const std::string& folder);

// Whether `path` is a folder, following links (as a recorded directory is taken).
bool is_folder(FileSystem& files, const std::string& path);

// The path as questions and lines show it and commands use it: its folder with ".."
// and links resolved, its own name as it is (a link named as a piece stays a link).
// Unchanged when the folder doesn't exist.
std::string normalised_path(FileSystem& files, const std::string& path);

// normalised_path of many paths in a row, as a set's pieces are: their folder, most often
// one for all, is resolved once while paths in it follow each other, not once a piece.
class PathNormaliser {
  public:
    explicit PathNormaliser(FileSystem& files) : files_(files) {}
    std::string operator()(const std::string& path);

  private:
    FileSystem& files_;
    std::string folder_;    // the folder of the last path
    std::string resolved_;  // what it resolved to; empty when it doesn't exist
    bool known_ = false;
};

// True when an entry of exactly this name exists (no wildcards).
bool entry_exists(FileSystem& files, const std::string& path);

}  // namespace sundrel
