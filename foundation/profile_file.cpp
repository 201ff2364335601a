#include "foundation/profile_file.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <random>
#include <tuple>
#include <utility>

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

// One line of the text: [begin, end) without its line end, next where the following
// line starts.
struct Line {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t next = 0;
    std::string_view text;
};

// The line from `begin`: up to "\n", less one "\r" before it.
Line line_at(std::string_view text, std::size_t begin) {
    Line line;
    line.begin = begin;
    const auto newline = text.find('\n', begin);
    line.end = newline == std::string_view::npos ? text.size() : newline;
    line.next = newline == std::string_view::npos ? text.size() : newline + 1;
    if (line.end > begin && text[line.end - 1] == '\r') {
        --line.end;
    }
    line.text = text.substr(begin, line.end - begin);
    return line;
}

// The key of a key line, or nothing for other lines.
std::optional<std::string_view> key_of(std::string_view line) {
    const auto separator = key_separator(line);
    if (!separator) {
        return std::nullopt;
    }
    return line.substr(0, *separator);
}

// Hashes what same_name() compares. Seeded per process, so names crafted to collide
// can't pile onto one slot and make look-ups slow.
std::uint64_t name_hash(std::string_view name) {
    static const std::uint64_t seed = [] {
        std::uint64_t basis = 0xcbf29ce484222325ULL;
        try {
            std::random_device device;
            basis ^= (std::uint64_t{device()} << 32) ^ device();
        } catch (const std::exception&) {
            // Without a source of entropy the table still works, only unseeded.
        }
        return basis;
    }();
    name = trim_blanks(name);
    std::uint64_t hash = seed;
    const auto mix = [&hash](char c) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    };
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t length = unit_length(name, i);
        mix(length == 2 ? name[i] : lower(name[i]));
        if (length == 2) {
            mix(name[i + 1]);
        }
        i += length;
    }
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    return hash;
}

constexpr std::uint32_t empty_slot = UINT32_MAX;

// Where the first section of the name starts and where its key lines end; begin == end
// when there is no such section or it is empty.
std::pair<std::size_t, std::size_t> section_range(std::string_view text, std::string_view section) {
    std::size_t position = 0;
    bool found = false;
    while (position < text.size() && !found) {
        const Line line = line_at(text, position);
        position = line.next;
        const auto name = section_name(line.text);
        found = name && same_name(*name, section);
    }
    if (!found) {
        return {text.size(), text.size()};
    }
    const std::size_t begin = position;
    while (position < text.size()) {
        const Line line = line_at(text, position);
        if (section_name(line.text)) {
            break;
        }
        position = line.next;
    }
    return {begin, position};
}

// The first key line of the name in [begin, end), by a plain scan.
std::optional<Line> scan_for_key(std::string_view text, std::size_t begin, std::size_t end,
                                 std::string_view key) {
    for (std::size_t position = begin; position < end;) {
        const Line line = line_at(text, position);
        position = line.next;
        const auto name = key_of(line.text);
        if (name && same_name(*name, key)) {
            return line;
        }
    }
    return std::nullopt;
}

}  // namespace

ProfileFile ProfileFile::parse(std::string_view content) {
    return adopt(std::string(content));
}

ProfileFile ProfileFile::adopt(std::string content) {
    ProfileFile profile;
    profile.exists_ = true;
    profile.text_ = std::move(content);
    return profile;
}

namespace {

struct Lookup {
    bool section = false;         // the section has a header
    std::optional<Line> key;      // the line of the key
    std::size_t section_end = 0;  // where a new key of the section goes
};

Lookup find(std::string_view text, std::string_view section, std::string_view key) {
    Lookup found;
    std::size_t position = 0;
    while (position < text.size() && !found.section) {
        const Line line = line_at(text, position);
        position = line.next;
        const auto name = section_name(line.text);
        if (name && same_name(*name, section)) {
            found.section = true;
            found.section_end = line.next;
        }
    }
    if (!found.section) {
        return found;
    }
    while (position < text.size()) {
        const Line line = line_at(text, position);
        if (section_name(line.text)) {
            break;
        }
        position = line.next;
        const auto name = key_of(line.text);
        if (!name) {
            continue;
        }
        if (same_name(*name, key)) {
            found.key = line;
            return found;
        }
        found.section_end = line.next;
    }
    return found;
}

}  // namespace

const ProfileFile::SectionIndex& ProfileFile::section_index(std::string_view section) const {
    std::string folded = folded_name(section);
    for (const auto& index : sections_) {
        if (index.folded_name == folded) {
            return index;
        }
    }
    SectionIndex index;
    index.folded_name = std::move(folded);
    std::tie(index.begin, index.end) = section_range(text_, section);
    // Offsets are 32 bits wide; a larger file is searched line by line instead.
    if (text_.size() < empty_slot) {
        std::size_t keys = 0;
        for (std::size_t position = index.begin; position < index.end;) {
            const Line line = line_at(text_, position);
            position = line.next;
            keys += key_of(line.text) ? 1 : 0;
        }
        index.key_slots.assign(
            static_cast<std::size_t>(index_slots(static_cast<std::int64_t>(keys))), empty_slot);
        for (std::size_t position = index.begin; position < index.end;) {
            const Line line = line_at(text_, position);
            position = line.next;
            const auto name = key_of(line.text);
            if (!name) {
                continue;
            }
            std::size_t slot = name_hash(*name) % index.key_slots.size();
            while (index.key_slots[slot] != empty_slot &&
                   !same_name(*key_of(line_at(text_, index.key_slots[slot]).text), *name)) {
                slot = (slot + 1) % index.key_slots.size();
            }
            // The first occurrence of a key counts.
            if (index.key_slots[slot] == empty_slot) {
                index.key_slots[slot] = static_cast<std::uint32_t>(line.begin);
            }
        }
    }
    sections_.push_back(std::move(index));
    return sections_.back();
}

std::optional<std::string> ProfileFile::raw_value(std::string_view section,
                                                  std::string_view key) const {
    const SectionIndex& index = section_index(section);
    std::optional<Line> found;
    if (index.key_slots.empty()) {
        found = scan_for_key(text_, index.begin, index.end, key);
    } else {
        for (std::size_t slot = name_hash(key) % index.key_slots.size();
             index.key_slots[slot] != empty_slot; slot = (slot + 1) % index.key_slots.size()) {
            const Line line = line_at(text_, index.key_slots[slot]);
            if (same_name(*key_of(line.text), key)) {
                found = line;
                break;
            }
        }
    }
    if (!found) {
        return std::nullopt;
    }
    return std::string(found->text.substr(*key_separator(found->text) + 1));
}

void ProfileFile::set(std::string_view section, std::string_view key, std::string_view value) {
    sections_.clear();
    const Lookup found = find(text_, section, key);
    if (found.key) {
        // The line keeps its key as written; only the value changes.
        const std::size_t value_begin = found.key->begin + *key_separator(found.key->text) + 1;
        text_.replace(value_begin, found.key->end - value_begin, value);
        return;
    }
    const std::string key_line = std::string(trim_blanks(key)) + "=" + std::string(value);
    if (found.section && found.section_end < text_.size()) {
        text_.insert(found.section_end, key_line + "\r\n");
        return;
    }
    // At the end of the file, after its last line has got a line end.
    if (!text_.empty() && text_.back() != '\n') {
        text_ += text_.back() == '\r' ? "\n" : "\r\n";
    }
    if (!found.section) {
        // Appended piece by piece: GCC 12 takes "[" + std::string(...) for an overlapping
        // copy in optimised builds (a false -Wrestrict).
        text_ += '[';
        text_ += trim_blanks(section);
        text_ += "]\r\n";
    }
    text_ += key_line + "\r\n";
}

std::string ProfileFile::serialise() const {
    std::string content;
    content.reserve(text_.size() +
                    static_cast<std::size_t>(std::count(text_.begin(), text_.end(), '\n')) + 2);
    for (std::size_t position = 0; position < text_.size();) {
        const Line line = line_at(text_, position);
        position = line.next;
        content += line.text;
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
