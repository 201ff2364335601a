#include "engine/keyword_cutter.h"

#include <algorithm>

namespace sundrel {

KeywordCutter::KeywordCutter(std::span<const std::uint8_t> keyword, PartReceiver& receiver)
    : keyword_length_(static_cast<std::int64_t>(keyword.size())),
      scanner_(keyword),
      receiver_(receiver) {}

bool KeywordCutter::emit_until(std::int64_t end) {
    if (end <= written_) {
        return true;
    }
    const auto count = static_cast<std::size_t>(end - written_);
    const auto first = static_cast<std::size_t>(written_ - base_);
    if (!receiver_.bytes(std::span<const std::uint8_t>(pending_).subspan(first, count))) {
        return false;
    }
    part_open_ = true;
    written_ = end;
    return true;
}

void KeywordCutter::compact() {
    // Once per block, so many keywords in one block cost no repeated moves.
    const auto done = static_cast<std::ptrdiff_t>(std::min(written_, fed_) - base_);
    pending_.erase(pending_.begin(), pending_.begin() + done);
    base_ += done;
}

bool KeywordCutter::feed(std::span<const std::uint8_t> block) {
    if (failed_) {
        return false;
    }
    pending_.insert(pending_.end(), block.begin(), block.end());
    fed_ += static_cast<std::int64_t>(block.size());
    if (keyword_length_ == 0) {
        // No keyword: the whole image is one part.
        failed_ = !emit_until(fed_);
        compact();
        return !failed_;
    }
    scanner_.feed(block, [this](std::int64_t match) {
        if (failed_) {
            return;
        }
        failed_ = !emit_until(match) || !receiver_.end_part();
        part_open_ = false;
        // The keyword's bytes belong to no part.
        written_ = match + keyword_length_;
    });
    // Bytes that can't be the start of a keyword not yet complete go on now.
    if (!failed_) {
        failed_ = !emit_until(std::max(written_, fed_ - (keyword_length_ - 1)));
    }
    compact();
    return !failed_;
}

bool KeywordCutter::finish() {
    if (failed_ || !emit_until(fed_)) {
        return false;
    }
    // A part only when bytes follow the last keyword: none at the very end.
    if (part_open_) {
        part_open_ = false;
        return receiver_.end_part();
    }
    return true;
}

}  // namespace sundrel
