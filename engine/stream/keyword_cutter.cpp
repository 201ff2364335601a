#include "engine/stream/keyword_cutter.h"

#include <algorithm>

namespace sundrel {

KeywordCutter::KeywordCutter(std::span<const std::uint8_t> keyword, PartReceiver& receiver)
    : keyword_length_(static_cast<std::int64_t>(keyword.size())),
      headroom_(keyword.empty() ? 0 : keyword.size() - 1),
      scanner_(keyword),
      receiver_(receiver) {
    held_.reserve(headroom_);
}

bool KeywordCutter::emit_until(std::int64_t end) {
    if (end <= written_) {
        return true;
    }
    const auto first = static_cast<std::size_t>(written_ - window_start_);
    const auto count = static_cast<std::size_t>(end - written_);
    if (!receiver_.bytes(window_.subspan(first, count))) {
        return false;
    }
    part_open_ = true;
    written_ = end;
    return true;
}

bool KeywordCutter::feed(std::span<std::uint8_t> buffer) {
    if (failed_ || buffer.size() < headroom_) {
        return false;
    }
    const std::span<const std::uint8_t> block = buffer.subspan(headroom_);
    // The held-back bytes go right in front of the block: from written_ on, the image
    // is one run of the caller's buffer.
    const std::size_t held = held_.size();
    std::copy(held_.begin(), held_.end(),
              buffer.begin() + static_cast<std::ptrdiff_t>(headroom_ - held));
    window_ = buffer.subspan(headroom_ - held);
    window_start_ = written_;
    fed_ += static_cast<std::int64_t>(block.size());

    if (keyword_length_ == 0) {
        // No keyword: the whole image is one part.
        failed_ = !emit_until(fed_);
    } else {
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
    }
    if (!failed_) {
        const auto kept_from = static_cast<std::ptrdiff_t>(written_ - window_start_);
        held_.assign(window_.begin() + kept_from, window_.end());
    }
    window_ = {};
    return !failed_;
}

bool KeywordCutter::finish() {
    if (failed_) {
        return false;
    }
    window_ = held_;
    window_start_ = written_;
    if (!emit_until(fed_)) {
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
