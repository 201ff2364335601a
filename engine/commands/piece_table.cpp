#include "engine/commands/piece_table.h"

#include <span>

#include "foundation/hex_text.h"

namespace sundrel {

void PieceTable::add(const std::string& path, const std::optional<FileCheck>& expected) {
    const std::size_t slash = path.rfind('/');
    const std::size_t name_begin = slash == std::string::npos ? 0 : slash + 1;
    const std::string_view folder(path.data(), name_begin);
    if (folders_.empty() || folders_.back() != folder) {
        folders_.emplace_back(folder);
    }
    Row row;
    row.offset = bytes_.size();
    row.folder = static_cast<std::uint32_t>(folders_.size() - 1);
    row.name_length = static_cast<std::uint32_t>(path.size() - name_begin);
    bytes_.append(path, name_begin);
    if (expected) {
        row.checked = true;
        row.size = expected->size;
        const auto hash = bytes_of_hex(expected->hash);
        row.hash_length = hash ? static_cast<std::uint8_t>(hash->size()) : 0;
        if (hash) {
            bytes_.append(reinterpret_cast<const char*>(hash->data()), hash->size());
        }
    }
    rows_.push_back(row);
}

std::string PieceTable::path(std::size_t index) const {
    const Row& row = rows_[index];
    return folders_[row.folder] + bytes_.substr(row.offset, row.name_length);
}

std::optional<FileCheck> PieceTable::expected(std::size_t index) const {
    const Row& row = rows_[index];
    if (!row.checked) {
        return std::nullopt;
    }
    const auto* hash = reinterpret_cast<const std::uint8_t*>(bytes_.data() + row.offset +
                                                             row.name_length);
    return FileCheck{row.size, hex_text(std::span(hash, row.hash_length))};
}

}  // namespace sundrel
