#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sundrel {

// A sectioned key=value file with CR LF line ends. Everything here is raw bytes: the
// callers convert names and values to and from their on-disk code page. Section and
// key names match regardless of the case of ASCII letters; the first occurrence counts.
class ProfileFile {
  public:
    // Parses the file; a missing or unreadable file gives an empty profile and
    // exists() false.
    static ProfileFile load(const std::string& path);
    // Parses file content already in memory; the profile counts as existing.
    static ProfileFile parse(std::string_view content);

    bool exists() const { return exists_; }

    // The raw value after the first "=", untrimmed; empty optional when the section
    // or the key is missing.
    std::optional<std::string> raw_value(std::string_view section, std::string_view key) const;

    // Replaces the value in place, or adds the key as the last line of its section,
    // adding the section at the end of the file when needed.
    void set(std::string_view section, std::string_view key, std::string_view value);

    // The whole file as written to disk.
    std::string serialise() const;

  private:
    void build_index() const;

    bool exists_ = false;
    std::vector<std::string> lines_;
    // "section\0key" in folded form to the line of the key; rebuilt after set().
    mutable std::unordered_map<std::string, std::size_t> index_;
    mutable bool indexed_ = false;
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
