#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "engine/stream/byte_range.h"
#include "foundation/byte_buffer.h"

namespace sundrel {

// Finds a keyword in an image fed block by block, exactly as a search of the whole image
// finds it: leftmost, non-overlapping, resuming behind each match. Only the last
// len(keyword) - 1 bytes are kept between blocks, so any image size takes fixed memory.
class KeywordScanner {
  public:
    explicit KeywordScanner(std::span<const std::uint8_t> keyword);

    // Scans the next bytes of the image and calls `on_match` with the image offset of
    // each match whose last byte is in `block`, in order. Blocks may have any size.
    void feed(std::span<const std::uint8_t> block,
              const std::function<void(std::int64_t)>& on_match);
    // The same, returning this block's matches.
    std::vector<std::int64_t> feed(std::span<const std::uint8_t> block);

    // The number of image bytes fed so far.
    std::int64_t fed() const { return fed_; }

  private:
    ByteBuffer keyword_;
    // The last bytes fed, fewer than the keyword's length; tail_start_ is their offset.
    ByteBuffer tail_;
    std::int64_t tail_start_ = 0;
    std::int64_t fed_ = 0;
    // Where the next match may begin: just behind the previous one.
    std::int64_t resume_ = 0;
    // The tail joined to the start of a block, for matches across the boundary.
    ByteBuffer seam_;
};

// The parts between the matches (the keyword's own bytes in none) for an image of `image_length`
// bytes in which the keyword was found at `matches` (ascending, from a KeywordScanner).
std::vector<ByteRange> parts_from_matches(std::span<const std::int64_t> matches,
                                          std::int64_t keyword_length, std::int64_t image_length);

}  // namespace sundrel
