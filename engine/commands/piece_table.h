#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/manifest/check_data.h"
#include "engine/stream/piece_streamer.h"

namespace sundrel {

// The pieces a manifest lists, in order: each one's path and, with check data, its
// record. Held compactly, for a set may have hundreds of thousands of pieces: a folder
// shared by the pieces that follow each other is held once, a hash as its bytes, the
// bytes in blocks that are filled and never moved (a growing buffer would, for a
// moment, be held twice), and an entry is made whole only when asked for.
class PieceTable {
  public:
    PieceTable() = default;
    PieceTable(PieceTable&&) noexcept = default;
    PieceTable& operator=(PieceTable&&) noexcept = default;
    PieceTable(const PieceTable&) = delete;
    PieceTable& operator=(const PieceTable&) = delete;

    // The bytes a piece whose name is `name_length` bytes long and whose hash is
    // `hash_length` bytes takes here.
    static std::int64_t held_bytes(std::size_t name_length, std::size_t hash_length) {
        return static_cast<std::int64_t>(sizeof(Row) + 1 + hash_length + name_length);
    }
    // Room for `count` pieces, taken at once.
    void reserve(std::size_t count) { rows_.reserve(count); }
    // `expected` hashes are lower-case hex, as read_piece_check() gives them.
    void add(std::string_view path, const std::optional<FileCheck>& expected);
    // The records added so far are not to be trusted: the manifest's check data turned
    // out to be incomplete. Every expected() is then empty.
    void forget_checks() { checked_ = false; }

    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    std::string path(std::size_t index) const;
    std::optional<FileCheck> expected(std::size_t index) const;
    PieceEntry operator[](std::size_t index) const { return {path(index), expected(index)}; }

  private:
    // One entry in a block: the hash's length (0 without a record), its bytes, the name.
    struct Row {
        std::int64_t size = 0;
        std::uint32_t block = 0;
        std::uint32_t offset = 0;
        std::uint32_t folder = 0;
        std::uint32_t name_length = 0;
    };
    struct Block {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
        std::size_t used = 0;
    };

    char* room_for(std::size_t length, Row& row);
    const char* entry_of(const Row& row) const { return blocks_[row.block].bytes.get() + row.offset; }

    std::vector<std::string> folders_;
    std::vector<Block> blocks_;
    std::vector<Row> rows_;
    bool checked_ = true;
};

}  // namespace sundrel
