#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/base/file_system.h"
#include "foundation/profile_file.h"

namespace sundrel {

// Section and keys of the manifest, as UTF-8.
inline constexpr std::string_view manifest_section = "文件信息";
inline constexpr std::string_view count_key = "循环次数";
inline constexpr std::string_view source_key = "完整文件名";
inline constexpr std::string_view enciphered_key = "是否加密";
inline constexpr std::string_view piece_key_prefix = "文件路径";
// No split writes a larger manifest; a larger one is refused before it is read.
inline constexpr std::int64_t longest_manifest = std::int64_t{64} << 20;
// A merge holds a manifest's text and its index while it takes its pieces' entries into
// a table: no split writes a manifest for which the three would pass this, so that a
// merge stays within the memory a command may take.
inline constexpr std::int64_t longest_held_manifest = std::int64_t{48} << 20;

// The bytes of the line "key=value" as a manifest stores it.
std::int64_t manifest_line_size(std::string_view key, std::string_view value);

// The most bytes a split's manifest takes besides its pieces' lines: the header with a
// source path of `source_length` bytes, the whole file's check, password keys, and
// `recovery` recovery pieces whose paths are at most `longest_recovery_path` bytes long.
std::int64_t manifest_frame_bound(std::int64_t recovery, std::int64_t longest_recovery_path,
                                  std::int64_t source_length);

// "文件路径" + n.
std::string piece_key(std::int64_t n);

// A manifest read once; values are looked up as profile_read would find them.
class PieceManifest {
  public:
    // Read through the file system, as every command reads one. Nothing (an empty
    // manifest) for a file that can't be read (the reason noted) or is larger than
    // longest_manifest.
    static PieceManifest load(FileSystem& files, const std::string& path);
    // The same straight from disk, for the tests and the fuzzer that look at what a
    // split wrote.
    static PieceManifest load(const std::string& path);

    // The unscrambled value; empty when missing.
    std::string value(std::string_view key) const;
    std::int32_t piece_count() const;
    std::string source_path() const;
    bool enciphered() const;
    std::string piece_path(std::int64_t n) const;

  private:
    ProfileFile profile_;
};

// Writes a fresh manifest: the three header keys at once, then one line per piece,
// appended, so a split into many pieces never rewrites the file nor holds it whole. The
// bytes on disk are those that writing each key into an empty profile file gives. The
// lines go into a staged file, gathered into writes of a few dozen KiB, that takes the
// manifest's name only at finish(): a split that fails before leaves no manifest, and
// an earlier one at that path stays as it was.
class ManifestWriter {
  public:
    // Stages the manifest and writes the header. Null when it can't. A negative count is
    // left out, for a split of a stream to add once it is known.
    static std::unique_ptr<ManifestWriter> start(FileSystem& files, const std::string& path,
                                                 std::uint32_t permissions, std::int32_t count,
                                                 const std::string& source, bool enciphered);
    bool add_piece(std::int64_t n, const std::string& piece_path);
    // Any other key of the section, scrambled like every value.
    bool add_value(std::string_view key, std::string_view value);
    // Writes what is gathered, syncs the file and gives it the manifest's name,
    // replacing an earlier manifest; false when that fails (nothing is then named).
    bool finish();

    explicit ManifestWriter(std::unique_ptr<StagedFile> staged) : staged_(std::move(staged)) {}

  private:
    // Gathers `text`; false once a write of what was gathered failed.
    bool append(std::string_view text);
    bool flush();

    std::unique_ptr<StagedFile> staged_;
    std::string gathered_;
    bool failed_ = false;
};

}  // namespace sundrel
