#include "engine/manifest/foreign_set.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>
#include <tuple>
#include <unordered_set>

#include "engine/manifest/naming.h"
#include "foundation/path_parts.h"

namespace sundrel {
namespace {

using Names = std::unordered_set<std::string>;

// The names in the set's folder, and those with the names check data gives files that
// may be lost: a piece a check line names is no less missing than one between two others.
struct Listing {
    Names present;
    Names named;
};

constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view digits = "0123456789";
// Longer numbers are no piece numbers: they would overflow.
constexpr std::size_t max_number_digits = 18;

bool all_of(std::string_view text, std::string_view alphabet) {
    return !text.empty() && text.find_first_not_of(alphabet) == std::string_view::npos;
}

std::string padded(std::int64_t n, std::size_t width) {
    std::string text = std::to_string(n);
    if (text.size() < width) {
        text.insert(0, width - text.size(), '0');
    }
    return text;
}

// The number a name of `head` + digits carries, when its digits are written as the
// style writes them (zero-padded to `width`).
std::optional<std::int64_t> number_in(std::string_view name, std::string_view head,
                                      std::size_t width) {
    if (name.size() <= head.size() || !name.starts_with(head)) {
        return std::nullopt;
    }
    const std::string_view middle = name.substr(head.size());
    if (!all_of(middle, digits) || middle.size() > max_number_digits) {
        return std::nullopt;
    }
    const std::int64_t n = std::stoll(std::string(middle));
    if (padded(n, width) != middle) {
        return std::nullopt;
    }
    return n;
}

// How the pieces of a counted run are named: the name of piece n, and the number of a
// name that is one of the run's.
struct RunNames {
    std::function<std::string(std::int64_t)> name_of;
    std::function<std::optional<std::int64_t>(std::string_view)> number_of;
};

// Pieces from `first` on, and the first hole before a later piece.
ForeignSet counted_run(SetStyle style, const std::string& folder, const Listing& names,
                       const RunNames& run, std::int64_t first) {
    ForeignSet set;
    set.style = style;
    set.folder = folder;
    std::int64_t n = first;
    for (;; ++n) {
        std::string name = run.name_of(n);
        if (names.present.count(name) == 0) {
            break;
        }
        set.pieces.push_back(folder + name);
    }
    for (const std::string& name : names.named) {
        const auto later = run.number_of(name);
        if (later && *later >= n) {
            set.gap = folder + run.name_of(n);
            break;
        }
    }
    return set;
}

// NAME.001 …: the width is the shortest one whose first number is there.
std::optional<ForeignSet> numbered_set(const std::string& folder, const std::string& name,
                                       const Listing& names) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return std::nullopt;
    }
    const std::string number = name.substr(dot + 1);
    if (number.size() < 3 || !all_of(number, digits) || number.size() > max_number_digits) {
        return std::nullopt;
    }
    const std::string head = name.substr(0, dot + 1);
    std::size_t width = number.size();
    for (std::size_t w = 3; w <= number.size(); ++w) {
        if (names.present.count(head + padded(0, w)) != 0 ||
            names.present.count(head + padded(1, w)) != 0) {
            width = w;
            break;
        }
    }
    const std::int64_t first = names.present.count(head + padded(0, width)) != 0 ? 0 : 1;
    const RunNames run{[&](std::int64_t n) { return head + padded(n, width); },
                       [&](std::string_view other) { return number_in(other, head, width); }};
    ForeignSet set = counted_run(SetStyle::numbered, folder, names, run, first);
    if (set.pieces.empty()) {
        set.gap = folder + head + padded(first, width);
    }
    set.target = folder + name.substr(0, dot);
    return set;
}

// NAME_1.ext …, as a split names its pieces: the naming rule of the split reads them.
std::optional<ForeignSet> own_set(const std::string& folder, const std::string& name,
                                  const Listing& names) {
    const auto source = underscore_source_of(name);
    if (!source) {
        return std::nullopt;
    }
    const RunNames run{[&](std::int64_t n) { return piece_path_of({}, *source, n); },
                       [&](std::string_view other) { return piece_number_of(other, *source); }};
    ForeignSet set = counted_run(SetStyle::own_numbered, folder, names, run, 1);
    if (set.pieces.empty()) {
        set.gap = folder + run.name_of(1);
    }
    set.target = folder + *source;
    return set;
}

struct ShellRun {
    std::string prefix;
    std::size_t length = 0;  // the suffix's length at the start
    std::vector<std::string> pieces;
    bool has_member = false;  // the name given is one of the pieces
    std::string gap;
};

// PREFIX + suffixes counted like an odometer over `alphabet`. A run that reaches the
// alphabet's last character in its first place grows, as coreutils split does: after
// "yz" come "zaaa" … "zyzz", then "zzaaaa" …; a run of fixed length ends at "zz".
ShellRun walk_shell(const std::string& folder, const std::string& given, const Listing& names,
                    const std::string& prefix, std::size_t length, std::string_view alphabet) {
    ShellRun run{prefix, length, {}, false, {}};
    const char first = alphabet.front();
    const char last = alphabet.back();
    std::string suffix(length, first);
    // split -d --numeric-suffixes=1 counts from 01.
    if (alphabet == digits && names.present.count(prefix + suffix) == 0) {
        suffix.back() = '1';
    }
    std::size_t level = 0;  // the number of leading last characters the run grew by
    std::string missing;
    for (;;) {
        std::string name = prefix + suffix;
        if (names.present.count(name) == 0) {
            missing = std::move(name);
            break;
        }
        run.has_member = run.has_member || name == given;
        run.pieces.push_back(folder + name);
        std::size_t i = suffix.size();
        while (i > level) {
            --i;
            const auto at = alphabet.find(suffix[i]);
            if (at + 1 < alphabet.size()) {
                suffix[i] = alphabet[at + 1];
                break;
            }
            suffix[i] = first;
            if (i == level) {
                i = std::string::npos;  // every place overflowed: the run is complete
                break;
            }
        }
        if (i == std::string::npos) {
            break;
        }
        if (i == level && suffix[level] == last && names.present.count(prefix + suffix) == 0) {
            std::string grown =
                std::string(level + 1, last) + std::string(length + level + 1, first);
            if (names.present.count(prefix + grown) != 0) {
                suffix = std::move(grown);
                ++level;
            }
        }
    }
    if (missing.empty()) {
        return run;
    }
    // A hole is a missing piece with more names of the run's form beyond it: a suffix
    // of the first length, or one grown k times (k last characters, then length + k).
    const auto of_run_form = [&](std::string_view name) {
        if (!name.starts_with(prefix)) {
            return false;
        }
        const std::string_view tail = name.substr(prefix.size());
        if (tail.size() < length || (tail.size() - length) % 2 != 0 || !all_of(tail, alphabet)) {
            return false;
        }
        const std::size_t grown = (tail.size() - length) / 2;
        return grown == 0 || (tail.find_first_not_of(last) == grown);
    };
    std::size_t of_form = 0;
    for (const std::string& name : names.named) {
        of_form += of_run_form(name) ? 1 : 0;
    }
    if (of_form > run.pieces.size() && !run.pieces.empty()) {
        run.gap = folder + missing;
    }
    return run;
}

std::optional<ForeignSet> shell_set(const std::string& folder, const std::string& name,
                                    const Listing& names) {
    std::optional<ShellRun> best;
    SetStyle best_style = SetStyle::shell_alphabetic;
    // Where two readings give the same pieces ("d_aaa": prefix "d_" with three letters,
    // or "d_a" with two), a prefix ending in a separator wins, then split's default
    // length of two, then the longer prefix.
    const auto rank = [](const ShellRun& run) {
        const char end = run.prefix.back();
        return std::tuple(run.pieces.size(), end == '.' || end == '_' || end == '-',
                          run.length == 2, run.prefix.size());
    };
    for (const std::string_view alphabet : {letters, digits}) {
        for (std::size_t cut = 1; cut + 2 <= name.size(); ++cut) {
            const std::string_view suffix = std::string_view(name).substr(cut);
            if (!all_of(suffix, alphabet)) {
                continue;
            }
            const std::size_t leading =
                std::min(suffix.find_first_not_of(alphabet.back()), suffix.size());
            for (std::size_t grown = 0; grown <= leading && suffix.size() >= 2 * grown + 2;
                 ++grown) {
                ShellRun run = walk_shell(folder, name, names, name.substr(0, cut),
                                          suffix.size() - 2 * grown, alphabet);
                if (run.has_member && (!best || rank(run) > rank(*best))) {
                    best = std::move(run);
                    best_style =
                        alphabet == letters ? SetStyle::shell_alphabetic : SetStyle::shell_numeric;
                }
            }
        }
    }
    if (!best) {
        return std::nullopt;
    }
    ForeignSet set;
    set.style = best_style;
    set.folder = folder;
    set.pieces = std::move(best->pieces);
    set.gap = std::move(best->gap);
    std::string target = best->prefix;
    if (target.size() > 1 &&
        (target.back() == '.' || target.back() == '_' || target.back() == '-')) {
        target.pop_back();
    }
    set.target = folder + target;
    return set;
}

}  // namespace

std::optional<ForeignSet> recognise_set(FileSystem& files, const std::string& path,
                                        const std::unordered_set<std::string>& also_named) {
    const std::string folder = directory_of(path);
    const std::string name = file_name_of(path);
    if (name.empty() || name.back() == '/') {
        return std::nullopt;
    }
    Listing names{files.folder_names(folder), {}};
    if (names.present.count(name) == 0) {
        return std::nullopt;
    }
    names.named = names.present;
    names.named.insert(also_named.begin(), also_named.end());
    if (auto set = numbered_set(folder, name, names)) {
        return set;
    }
    if (auto set = own_set(folder, name, names)) {
        return set;
    }
    return shell_set(folder, name, names);
}

}  // namespace sundrel
