#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace sundrel {

// The names a split gives the files of a set. A file belongs to a set only when its
// name is the one of its slot (in any folder) and, where there is check data, its bytes
// matched the record: every command asks this before it changes a listed file.
struct SetSlot {
    enum class Kind { piece, recovery };
    Kind kind = Kind::piece;
    std::int64_t number = 0;  // piece N or recovery piece I, from 1
    friend bool operator==(const SetSlot&, const SetSlot&) = default;
};

class SetSlots {
  public:
    // `target` is the rebuilt file's path as the merge takes it: its name is the
    // recorded one, and the split named every piece after it. `numbered_digits` is the
    // width of a numbered set's piece names (NAME.ext.001), 0 for NAME_N.ext.
    explicit SetSlots(std::string target, std::size_t numbered_digits = 0)
        : target_(std::move(target)), numbered_digits_(numbered_digits) {}

    // The slot whose name `path` bears, whatever its folder; none for any other name.
    std::optional<SetSlot> slot_of(const std::string& path) const;
    bool bears_name_of(const std::string& path, SetSlot slot) const {
        return slot_of(path) == slot;
    }
    // The path of a slot in `folder` (ending in "/").
    std::string path_in(const std::string& folder, SetSlot slot) const;

  private:
    std::string target_;
    std::size_t numbered_digits_;
};

}  // namespace sundrel
