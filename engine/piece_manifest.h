#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/file_system.h"
#include "foundation/profile_file.h"

namespace sundrel {

// Section and keys of the manifest, as UTF-8.
inline constexpr std::string_view manifest_section = "文件信息";
inline constexpr std::string_view count_key = "循环次数";
inline constexpr std::string_view source_key = "完整文件名";
inline constexpr std::string_view enciphered_key = "是否加密";
inline constexpr std::string_view piece_key_prefix = "文件路径";
inline constexpr std::string_view manifest_extension = ".qorvani";
// No split writes a larger manifest; a larger one is refused before it is read.
inline constexpr std::int64_t longest_manifest = std::int64_t{64} << 20;

// directory + base name + ".qorvani", beside the source.
std::string manifest_path_of(std::string_view source);

// "文件路径" + n.
std::string piece_key(std::int64_t n);

// A manifest read once; values are looked up as profile_read would find them.
class PieceManifest {
  public:
    // Nothing (an empty manifest) for a file larger than longest_manifest.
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
// appended, so a split into many pieces never rewrites the file. The bytes on disk are
// those that writing each key into an empty profile file gives.
class ManifestWriter {
  public:
    // Empties or creates the manifest and writes the header. Null when it can't.
    static std::unique_ptr<ManifestWriter> start(FileSystem& files, const std::string& path,
                                                 std::uint32_t permissions, std::int32_t count,
                                                 const std::string& source, bool enciphered);
    bool add_piece(std::int64_t n, const std::string& piece_path);
    // Any other key of the section, scrambled like every value.
    bool add_value(std::string_view key, std::string_view value);
    // Closes the file, with `durable` after syncing it; false when that fails.
    bool finish(bool durable = false);

    explicit ManifestWriter(std::unique_ptr<OutputFile> file) : file_(std::move(file)) {}

  private:
    std::unique_ptr<OutputFile> file_;
};

}  // namespace sundrel
