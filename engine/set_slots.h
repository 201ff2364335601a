#pragma once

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
    // recorded one, and the split named every piece after it.
    explicit SetSlots(std::string target) : target_(std::move(target)) {}

    // The slot whose name `path` bears, whatever its folder; none for any other name.
    std::optional<SetSlot> slot_of(const std::string& path) const;
    bool bears_name_of(const std::string& path, SetSlot slot) const {
        return slot_of(path) == slot;
    }
    // The path of a slot in `folder` (ending in "/").
    std::string path_in(const std::string& folder, SetSlot slot) const;

  private:
    std::string target_;
};

}  // namespace sundrel
