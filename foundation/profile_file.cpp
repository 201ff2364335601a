#include "foundation/profile_file.h"

#include <unordered_set>

namespace sundrel {

namespace {

constexpr std::size_t longest_value = 10239;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The files are GBK (GB18030 beyond it): a byte from 0x81 up begins a two-byte unit
// whose second byte may look like "[" or "]", and is never taken for one.
bool is_lead_byte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x81 && byte <= 0xFE;
}

std::size_t unit_length(std::string_view text, std::size_t index) {
    return is_lead_byte(text[index]) && index + 1 < text.size() ? 2 : 1;
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_name(std::string_view a, std::string_view b) {
    a = trim_blanks(a);
    b = trim_blanks(b);
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size();) {
        const std::size_t length = unit_length(a, i);
        if (length == 2) {
            if (a.substr(i, 2) != b.substr(i, 2)) {
                return false;
            }
        } else if (lower(a[i]) != lower(b[i])) {
            return false;
        }
        i += length;
    }
    return true;
}

// The form under which a name is indexed: what same_name() compares.
std::string folded_name(std::string_view name) {
    name = trim_blanks(name);
    std::string folded;
    folded.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t length = unit_length(name, i);
        folded += length == 2 ? name[i] : lower(name[i]);
        if (length == 2) {
            folded += name[i + 1];
        }
        i += length;
    }
    return folded;
}

std::string index_key(std::string_view section, std::string_view key) {
    return folded_name(section) + '\0' + folded_name(key);
}

// The name of a section header line "[name]", or nothing for other lines.
std::optional<std::string_view> section_name(std::string_view line) {
    line = trim_blanks(line);
    if (line.empty() || line.front() != '[') {
        return std::nullopt;
    }
    std::size_t close = std::string_view::npos;
    for (std::size_t i = 1; i < line.size(); i += unit_length(line, i)) {
        if (line[i] == ']') {
            close = i;
        }
    }
    // A line that ends in "]" is closed by it, even where a lone lead byte before it
    // would take it as its second byte: that is how a name ending in such a byte is
    // written, and it must read back.
    if (line.size() > 1 && line.back() == ']') {
        close = line.size() - 1;
    }
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    return line.substr(1, close - 1);
}

// The position of the "=" of a key line. No second byte of a GBK character is as low
// as "=", so a plain search finds it.
std::optional<std::size_t> key_separator(std::string_view line) {
    const auto separator = line.find('=');
    if (separator == std::string_view::npos) {
        return std::nullopt;
    }
    return separator;
}

}  // namespace

ProfileFile ProfileFile::parse(std::string_view content) {
    ProfileFile profile;
    profile.exists_ = true;
    while (!content.empty()) {
        const auto end = content.find('\n');
        std::string_view line = content.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        profile.lines_.emplace_back(line);
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
    }
    return profile;
}

namespace {

struct Lookup {
    std::optional<std::size_t> section;  // line of the header
    std::optional<std::size_t> key;      // line of the key
    std::size_t section_end = 0;         // where a new key of the section goes
};

Lookup find(const std::vector<std::string>& lines, std::string_view section, std::string_view key) {
    Lookup found;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto name = section_name(lines[i]);
        if (name && same_name(*name, section)) {
            found.section = i;
            break;
        }
    }
    if (!found.section) {
        return found;
    }
    found.section_end = *found.section + 1;
    for (std::size_t i = *found.section + 1; i < lines.size() && !section_name(lines[i]); ++i) {
        const auto separator = key_separator(lines[i]);
        if (!separator) {
            continue;
        }
        if (same_name(std::string_view(lines[i]).substr(0, *separator), key)) {
            found.key = i;
            return found;
        }
        found.section_end = i + 1;
    }
    return found;
}

}  // namespace

// Every key of the first section of each name, first occurrence first, so that a
// manifest of many pieces is read in one pass rather than once per key.
void ProfileFile::build_index() const {
    index_.clear();
    std::unordered_set<std::string> sections_seen;
    bool in_first_section = false;
    std::string section;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (const auto name = section_name(lines_[i])) {
            section = folded_name(*name);
            in_first_section = sections_seen.insert(section).second;
            continue;
        }
        const auto separator = key_separator(lines_[i]);
        if (in_first_section && separator) {
            index_.emplace(
                section + '\0' + folded_name(std::string_view(lines_[i]).substr(0, *separator)), i);
        }
    }
    indexed_ = true;
}

std::optional<std::string> ProfileFile::raw_value(std::string_view section,
                                                  std::string_view key) const {
    if (!indexed_) {
        build_index();
    }
    const auto found = index_.find(index_key(section, key));
    if (found == index_.end()) {
        return std::nullopt;
    }
    const std::string& line = lines_[found->second];
    return line.substr(*key_separator(line) + 1);
}

void ProfileFile::set(std::string_view section, std::string_view key, std::string_view value) {
    indexed_ = false;
    const Lookup found = find(lines_, section, key);
    std::string key_line = std::string(trim_blanks(key)) + "=" + std::string(value);
    if (found.key) {
        // The line keeps its key as written; only the value changes.
        std::string& line = lines_[*found.key];
        line.resize(*key_separator(line) + 1);
        line += value;
    } else if (found.section) {
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(found.section_end),
                      std::move(key_line));
    } else {
        lines_.push_back("[" + std::string(trim_blanks(section)) + "]");
        lines_.push_back(std::move(key_line));
    }
}

std::string ProfileFile::serialise() const {
    std::string content;
    for (const auto& line : lines_) {
        content += line;
        content += "\r\n";
    }
    return content;
}

std::string profile_value(std::string_view raw) {
    // A text holds no zero byte; whatever follows one is not part of the value.
    raw = raw.substr(0, raw.find('\0'));
    raw = trim_blanks(raw);
    if (raw.size() > 1 && (raw.front() == '"' || raw.front() == '\'') &&
        raw.back() == raw.front()) {
        raw = raw.substr(1, raw.size() - 2);
    }
    return std::string(raw.substr(0, longest_value));
}

}  // namespace sundrel
