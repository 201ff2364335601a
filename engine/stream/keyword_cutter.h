#pragma once

#include <cstdint>
#include <span>

#include "engine/stream/keyword_scanner.h"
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
// between the occurrences, left to right; the keyword's own bytes go nowhere.
//
// The bytes handed on are never copied: each span lies in the buffer being fed, so a
// receiver may go on reading it on another thread for as long as the caller leaves that
// buffer alone. The bytes that could still begin a keyword (fewer than its length) are
// held back, and put in front of the next block, in room the caller leaves there.
class KeywordCutter {
  public:
    KeywordCutter(std::span<const std::uint8_t> keyword, PartReceiver& receiver);

    // The room at the front of every buffer fed.
    std::size_t headroom() const { return headroom_; }
    // `buffer` is headroom() bytes of room, then the next block of the image. The cutter
    // writes the held-back bytes into the end of that room. False as soon as the
    // receiver fails.
    bool feed(std::span<std::uint8_t> buffer);
    // Hands on the last held-back bytes from the cutter's own memory, which stays until
    // the cutter is gone.
    bool finish();

  private:
    bool emit_until(std::int64_t end);

    const std::int64_t keyword_length_;
    const std::size_t headroom_;
    KeywordScanner scanner_;
    PartReceiver& receiver_;
    ByteBuffer held_;                       // image bytes from written_ to fed_
    std::span<const std::uint8_t> window_;  // image bytes from window_start_ on
    std::int64_t window_start_ = 0;
    std::int64_t written_ = 0;  // image offset of the first byte not yet handed on
    std::int64_t fed_ = 0;
    bool part_open_ = false;  // bytes were handed on since the last part ended
    bool failed_ = false;
};

}  // namespace sundrel
