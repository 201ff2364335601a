#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/manifest/check_data.h"
#include "engine/stream/piece_streamer.h"

namespace sundrel {

// The pieces a manifest lists, in order: each one's path and, with check data, its
// record. Held compactly, for a set may have hundreds of thousands of pieces: a folder
// shared by the pieces that follow each other is held once, a hash as its bytes, and
// an entry is made whole only when asked for.
class PieceTable {
  public:
    // `expected` hashes are lower-case hex, as read_check_data() takes them.
    void add(const std::string& path, const std::optional<FileCheck>& expected);

    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    std::string path(std::size_t index) const;
    std::optional<FileCheck> expected(std::size_t index) const;
    PieceEntry operator[](std::size_t index) const { return {path(index), expected(index)}; }

  private:
    struct Row {
        std::uint64_t offset = 0;  // of the name, then the hash's bytes, in bytes_
        std::int64_t size = 0;
        std::uint32_t folder = 0;
        std::uint32_t name_length = 0;
        std::uint8_t hash_length = 0;
        bool checked = false;
    };

    std::vector<std::string> folders_;
    std::string bytes_;
    std::vector<Row> rows_;
};

}  // namespace sundrel
