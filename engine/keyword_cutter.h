#pragma once

#include <cstdint>
#include <span>

#include "engine/keyword_scanner.h"
#include "foundation/byte_buffer.h"

namespace sundrel {

// Receives the parts of a keyword split as the image passes: the bytes of the current
// part, then its end. A part may end without bytes (two keywords in a row).
class PartReceiver {
  public:
    virtual ~PartReceiver() = default;
    virtual bool bytes(std::span<const std::uint8_t> part_bytes) = 0;
    virtual bool end_part() = 0;
};

// Cuts an image fed block by block at every keyword occurrence, giving the parts
// keyword_ranges gives for the whole image; the keyword's own bytes go nowhere.
// Holds back only the bytes that could still begin a keyword.
class KeywordCutter {
  public:
    KeywordCutter(std::span<const std::uint8_t> keyword, PartReceiver& receiver);
    // False as soon as the receiver fails.
    bool feed(std::span<const std::uint8_t> block);
    bool finish();

  private:
    bool emit_until(std::int64_t end);
    void compact();

    const std::int64_t keyword_length_;
    KeywordScanner scanner_;
    PartReceiver& receiver_;
    ByteBuffer pending_;        // image bytes from base_ to what was fed
    std::int64_t base_ = 0;     // image offset of pending_'s first byte
    std::int64_t written_ = 0;  // image offset of the first byte not yet handed on
    std::int64_t fed_ = 0;
    bool part_open_ = false;  // bytes were handed on since the last part ended
    bool failed_ = false;
};

}  // namespace sundrel
