#include "engine/manifest/piece_manifest.h"

#include <algorithm>

#include "engine/manifest/manifest_value.h"
#include "foundation/gbk_text.h"
#include "foundation/number_text.h"
#include "foundation/path_parts.h"
#include "foundation/truth_text.h"

namespace sundrel {
namespace {

std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A write per this many bytes of lines, not per line: a split into 100,000 small
// pieces would otherwise spend more on the manifest's writes than on the pieces'.
constexpr std::size_t gathered_bytes = std::size_t{64} << 10;

// A key line as the writer appends it.
std::string manifest_line(std::string_view key, std::string_view value) {
    std::string line = gbk(key);
    line += '=';
    line += encode_manifest_value(value);
    line += "\r\n";
    return line;
}

}  // namespace

std::int64_t manifest_line_size(std::string_view key, std::string_view value) {
    return static_cast<std::int64_t>(manifest_line(key, value).size());
}

std::int64_t manifest_frame_bound(std::int64_t recovery, std::int64_t longest_recovery_path,
                                  std::int64_t source_length) {
    // A line: a key of at most 32 bytes, "=", a value stored at worst as a mark and hex
    // of twice its bytes, CR LF. Few lines, so a worst case costs nothing.
    const auto line = [](std::int64_t value_length) { return 32 + 1 + 2 + 2 * value_length + 2; };
    const std::int64_t header = 64 + line(10) + line(source_length) + line(2);
    const std::int64_t fixed = header + 2 * line(64) + line(10) + 4096;  // whole file, password
    const std::int64_t per_recovery = line(longest_recovery_path) + line(19) + line(64);
    return fixed + std::max<std::int64_t>(recovery, 0) * per_recovery;
}

std::string piece_key(std::int64_t n) {
    return std::string(piece_key_prefix) + number_text(n);
}

PieceManifest PieceManifest::load(const std::string& path) {
    PieceManifest manifest;
    // As profile_read takes it: leading control bytes and blanks don't count.
    const std::string trimmed(drop_leading_controls(path));
    if (!trimmed.empty()) {
        manifest.profile_ =
            ProfileFile::load(trimmed, static_cast<std::uint64_t>(longest_manifest));
    }
    return manifest;
}

PieceManifest PieceManifest::load(FileSystem& files, const std::string& path) {
    PieceManifest manifest;
    const std::string trimmed(drop_leading_controls(path));
    const auto in = trimmed.empty() ? nullptr : files.open_read(trimmed);
    if (!in || in->size() > longest_manifest) {
        return manifest;
    }
    std::string content(static_cast<std::size_t>(in->size()), '\0');
    if (!in->read_at(0, {reinterpret_cast<std::uint8_t*>(content.data()), content.size()})) {
        return manifest;
    }
    manifest.profile_ = ProfileFile::adopt(std::move(content));
    return manifest;
}

std::string PieceManifest::value(std::string_view key) const {
    const auto raw = profile_.raw_value(gbk(manifest_section), gbk(key));
    return raw ? decode_manifest_value(profile_value(*raw)) : std::string();
}

std::int32_t PieceManifest::piece_count() const {
    return real_to_int(text_to_number(value(count_key)));
}

std::string PieceManifest::source_path() const {
    return value(source_key);
}

bool PieceManifest::enciphered() const {
    return text_is_true(value(enciphered_key));
}

std::string PieceManifest::piece_path(std::int64_t n) const {
    return value(piece_key(n));
}

std::unique_ptr<ManifestWriter> ManifestWriter::start(FileSystem& files, const std::string& path,
                                                      std::uint32_t permissions, std::int32_t count,
                                                      const std::string& source, bool enciphered) {
    auto staged = path.empty() ? nullptr : files.stage(path, permissions);
    if (!staged) {
        return nullptr;
    }
    auto writer = std::make_unique<ManifestWriter>(std::move(staged));
    // Appended piece by piece, which GCC 12's -Wrestrict doesn't mistake for an
    // overlapping copy as it does "[" + std::string in optimised builds.
    std::string header(1, '[');
    header += gbk(manifest_section);
    header += "]\r\n";
    if (!writer->append(header) ||
        (count >= 0 && !writer->add_value(count_key, number_text(count))) ||
        !writer->add_value(source_key, source) ||
        !writer->add_value(enciphered_key, bool_text(enciphered))) {
        return nullptr;
    }
    return writer;
}

bool ManifestWriter::add_piece(std::int64_t n, const std::string& piece_path) {
    return add_value(piece_key(n), piece_path);
}

bool ManifestWriter::finish() {
    return flush() && staged_->publish(true);
}

bool ManifestWriter::add_value(std::string_view key, std::string_view value) {
    // The section is the file's last, so a new key is its last line.
    return append(manifest_line(key, value));
}

bool ManifestWriter::append(std::string_view text) {
    if (failed_) {
        return false;
    }
    gathered_ += text;
    return gathered_.size() < gathered_bytes || flush();
}

bool ManifestWriter::flush() {
    if (!failed_ && !gathered_.empty()) {
        failed_ = !staged_->output().write(as_bytes(gathered_));
        gathered_.clear();
    }
    return !failed_;
}

}  // namespace sundrel
