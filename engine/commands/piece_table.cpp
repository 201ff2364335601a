/*
 * Stores a manifest's piece list compactly and rebuilds each entry only when asked. add() splits a
 * path into its folder and its name, and keeps a folder once for each run of pieces that share it.
 * It packs the hash length, the hash bytes and the name into the current block, and leaves a Row
 * that locates that entry. path() and expected() read the entry back through the same Row.
 */
#include "engine/commands/piece_table.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "foundation/hex_text.h"

namespace sundrel {
namespace {

// Small enough that the last block's unused end costs little, large enough that a
// block holds thousands of entries.
constexpr std::size_t table_block_size = std::size_t{1} << 20;

}  // namespace

// Entries never span two blocks. A block has at least table_block_size bytes, or as many as the
// entry needs when the entry is longer. The Row gets the entry's block index and its offset within
// that block.
char* PieceTable::room_for(std::size_t length, Row& row) {
    // A new block is opened when there are no blocks yet or when the last block's free space is
    // shorter than the entry. The unused tail of the old block is then left empty.
    if (blocks_.empty() || blocks_.back().size - blocks_.back().used < length) {
        const std::size_t size = std::max(length, table_block_size);
        blocks_.push_back({std::make_unique<char[]>(size), size, 0});
    }
    Block& block = blocks_.back();
    row.block = static_cast<std::uint32_t>(blocks_.size() - 1);
    row.offset = static_cast<std::uint32_t>(block.used);
    block.used += length;
    return block.bytes.get() + row.offset;
}

// For "a/b/c.part" the folder is "a/b/" (its slash kept) and the name is "c.part". A path with no
// slash has an empty folder and is all name. Only the previous folder is compared, so a folder
// that comes back after another one is stored a second time.
void PieceTable::add(std::string_view path, const std::optional<FileCheck>& expected) {
    const std::size_t slash = path.rfind('/');
    const std::size_t name_begin = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view folder = path.substr(0, name_begin);
    const std::string_view name = path.substr(name_begin);
    if (folders_.empty() || folders_.back() != folder) {
        folders_.emplace_back(folder);
    }
    Row row;
    row.folder = static_cast<std::uint32_t>(folders_.size() - 1);
    row.name_length = static_cast<std::uint32_t>(name.size());
    std::optional<ByteBuffer> hash;
    if (expected) {
        row.size = expected->size;
        hash = bytes_of_hex(expected->hash);
    }
    // The length is kept in one byte. A hash longer than 255 bytes, or one that did not decode, is
    // stored with length 0, and expected() then reports no record for that piece, though row.size
    // is still set.
    const std::size_t hash_length = hash && hash->size() <= 255 ? hash->size() : 0;
    char* entry = room_for(1 + hash_length + name.size(), row);
    entry[0] = static_cast<char>(hash_length);
    if (hash_length > 0) {
        std::memcpy(entry + 1, hash->data(), hash_length);
    }
    std::memcpy(entry + 1 + hash_length, name.data(), name.size());
    rows_.push_back(row);
}

std::string PieceTable::path(std::size_t index) const {
    const Row& row = rows_[index];
    const char* entry = entry_of(row);
    // The hash length is read back only to skip past the hash bytes to where the name starts.
    const auto hash_length = static_cast<std::uint8_t>(entry[0]);
    std::string path = folders_[row.folder];
    path.append(entry + 1 + hash_length, row.name_length);
    return path;
}

std::optional<FileCheck> PieceTable::expected(std::size_t index) const {
    const Row& row = rows_[index];
    const char* entry = entry_of(row);
    const auto hash_length = static_cast<std::uint8_t>(entry[0]);
    // After forget_checks(), or for a piece stored without a hash, no record is given, whatever
    // its size.
    if (!checked_ || hash_length == 0) {
        return std::nullopt;
    }
    const auto* hash = reinterpret_cast<const std::uint8_t*>(entry + 1);
    return FileCheck{row.size, hex_text(std::span(hash, hash_length))};
}

}  // namespace sundrel
