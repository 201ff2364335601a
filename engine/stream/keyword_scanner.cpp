#include "engine/stream/keyword_scanner.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace sundrel {

namespace {

// The index of the first occurrence of `needle` in `haystack` at or after `from`.
std::optional<std::size_t> find_from(std::span<const std::uint8_t> haystack, std::size_t from,
                                     std::span<const std::uint8_t> needle) {
    if (from >= haystack.size()) {
        return std::nullopt;
    }
    const void* found =
        memmem(haystack.data() + from, haystack.size() - from, needle.data(), needle.size());
    if (found == nullptr) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - haystack.data());
}

}  // namespace

KeywordScanner::KeywordScanner(std::span<const std::uint8_t> keyword)
    : keyword_(keyword.begin(), keyword.end()) {
    if (!keyword_.empty()) {
        tail_.reserve(keyword_.size() - 1);
        seam_.reserve(2 * (keyword_.size() - 1));
    }
}

void KeywordScanner::feed(std::span<const std::uint8_t> block,
                          const std::function<void(std::int64_t)>& on_match) {
    if (keyword_.empty() || block.empty()) {
        fed_ += static_cast<std::int64_t>(block.size());
        return;
    }
    const std::size_t keep = keyword_.size() - 1;
    const std::int64_t block_start = fed_;

    // A match that begins in the tail ends in this block, behind the tail's end, so at
    // most one can begin there; it lies within the tail and the block's first bytes.
    if (!tail_.empty() && resume_ < block_start) {
        seam_.assign(tail_.begin(), tail_.end());
        seam_.insert(seam_.end(), block.begin(),
                     block.begin() + static_cast<std::ptrdiff_t>(std::min(keep, block.size())));
        const auto from =
            static_cast<std::size_t>(std::max<std::int64_t>(resume_ - tail_start_, 0));
        const auto found = find_from(seam_, from, keyword_);
        if (found && *found < tail_.size()) {
            const std::int64_t match = tail_start_ + static_cast<std::int64_t>(*found);
            on_match(match);
            resume_ = match + static_cast<std::int64_t>(keyword_.size());
        }
    }

    // Matches that begin in the block and end in it.
    auto from = static_cast<std::size_t>(std::max<std::int64_t>(resume_ - block_start, 0));
    while (const auto found = find_from(block, from, keyword_)) {
        const std::int64_t match = block_start + static_cast<std::int64_t>(*found);
        on_match(match);
        resume_ = match + static_cast<std::int64_t>(keyword_.size());
        from = *found + keyword_.size();
    }

    // Keep the last keep bytes of everything fed; a short block keeps some of the tail.
    fed_ += static_cast<std::int64_t>(block.size());
    if (block.size() >= keep) {
        tail_.assign(block.end() - static_cast<std::ptrdiff_t>(keep), block.end());
    } else {
        const std::size_t old_kept = std::min(tail_.size(), keep - block.size());
        tail_.erase(tail_.begin(), tail_.end() - static_cast<std::ptrdiff_t>(old_kept));
        tail_.insert(tail_.end(), block.begin(), block.end());
    }
    tail_start_ = fed_ - static_cast<std::int64_t>(tail_.size());
}

std::vector<std::int64_t> KeywordScanner::feed(std::span<const std::uint8_t> block) {
    std::vector<std::int64_t> matches;
    feed(block, [&matches](std::int64_t match) { matches.push_back(match); });
    return matches;
}

std::vector<ByteRange> parts_from_matches(std::span<const std::int64_t> matches,
                                          std::int64_t keyword_length, std::int64_t image_length) {
    std::vector<ByteRange> parts;
    if (image_length <= 0) {
        return parts;
    }
    std::int64_t part_start = 0;
    for (const std::int64_t match : matches) {
        parts.push_back({part_start, match - part_start});
        part_start = match + keyword_length;
    }
    if (part_start < image_length) {
        parts.push_back({part_start, image_length - part_start});
    }
    return parts;
}

}  // namespace sundrel
