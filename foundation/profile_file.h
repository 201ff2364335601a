#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sundrel {

// A sectioned key=value file with CR LF line ends. Everything here is raw bytes: the
// callers convert names and values to and from their on-disk code page. Section and
// key names match regardless of the case of ASCII letters; the first occurrence counts.
class ProfileFile {
  public:
    // Parses the file; a missing or unreadable file, or anything but a regular file (a
    // FIFO, a device, a directory), gives an empty profile and exists() false. Opening
    // never waits for a writer, and the file is read once. A file larger than
    // `longest` bytes is not read at all and gives the same.
    static ProfileFile load(const std::string& path,
                            std::uint64_t longest = std::uint64_t{1} << 62);
    // Parses file content already in memory; the profile counts as existing.
    static ProfileFile parse(std::string_view content);
    // The same, keeping `content` itself: a large file is held once, not twice.
    static ProfileFile adopt(std::string content);

    bool exists() const { return exists_; }

    // The bytes a section of `keys` key lines is indexed with, besides its text.
    static std::int64_t index_bytes(std::int64_t keys) {
        return static_cast<std::int64_t>(sizeof(std::uint32_t)) * index_slots(keys);
    }

    // The raw value after the first "=", untrimmed; empty optional when the section
    // or the key is missing.
    std::optional<std::string> raw_value(std::string_view section, std::string_view key) const;

    // Replaces the value in place, or adds the key as the last line of its section,
    // adding the section at the end of the file when needed.
    void set(std::string_view section, std::string_view key, std::string_view value);

    // The whole file as written to disk.
    std::string serialise() const;

  private:
    // The keys of the first section of one name, for look-ups in constant time: line
    // offsets in an open-addressed table, a few bytes per key line, so a hostile file
    // costs no more than about its own size again.
    struct SectionIndex {
        std::string folded_name;
        std::vector<std::uint32_t> key_slots;
        // Where the section's key lines lie; begin == end when there is no such section.
        std::size_t begin = 0;
        std::size_t end = 0;
    };

    const SectionIndex& section_index(std::string_view section) const;
    // At most four in five slots taken keeps the probes short.
    static std::int64_t index_slots(std::int64_t keys) { return keys + keys / 4 + 1; }

    bool exists_ = false;
    // The file as read, line ends as they were; serialise() writes CR LF.
    std::string text_;
    // Built on the first look-up in a section, dropped by set().
    mutable std::vector<SectionIndex> sections_;
};

// The value as the profile layer hands it out: blanks and tabs dropped at both ends,
// one pair of matching quotation marks (" or ') dropped, cut to 10239 bytes.
std::string profile_value(std::string_view raw);

// The text without its leading bytes 0x01..0x20 (control characters and blanks).
std::string_view drop_leading_controls(std::string_view text);

// Leading bytes 0x01..0x20 of path, section and key are dropped; if any is then
// empty the result is empty whatever the default. Missing file, section or key give
// the default.
std::string profile_read(const std::string& path, std::string_view section, std::string_view key,
                         std::string_view default_value = {});

// Stores key=value in the section, creating file and section as needed. False when
// the file can't be written, or when the value holds a zero byte, CR or LF (it could
// not be read back). The file is replaced atomically and keeps its permission bits.
bool profile_write(const std::string& path, std::string_view section, std::string_view key,
                   std::string_view value);

}  // namespace sundrel
