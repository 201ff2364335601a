#include "engine/stream/keyword_counter.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <vector>

#include "engine/base/file_error.h"
#include "engine/base/work_queue.h"
#include "engine/stream/keyword_scanner.h"
#include "foundation/byte_buffer.h"

namespace sundrel {

namespace {

// The worker's first occurrences kept, to find the one both readers agree on; in any
// text but a run of one keyword overlapping itself, that is its first or second.
constexpr std::size_t kept_starts = 64;

// One reader's way through a range of the file, feeding a scanner that may have read
// before it. False when cancelled or the file can't be read.
class RangeReader {
  public:
    RangeReader(InputFile& file, const ProgressMeter& meter, std::size_t block_bytes)
        : file_(file), meter_(meter), block_(block_bytes) {}

    // Feeds [from, to) to `scanner`, calling `after_block` with each block's length.
    template <typename AfterBlock>
    bool feed(KeywordScanner& scanner, std::int64_t from, std::int64_t to,
              const std::function<void(std::int64_t)>& on_match, AfterBlock after_block) {
        for (std::int64_t at = from; at < to;) {
            if (meter_.cancelled()) {
                cancelled_ = true;
                return false;
            }
            const auto length = static_cast<std::size_t>(
                std::min<std::int64_t>(static_cast<std::int64_t>(block_.size()), to - at));
            const std::span<std::uint8_t> room(block_.data(), length);
            if (!file_.read_at(at, room)) {
                return false;
            }
            scanner.feed(room, on_match);
            at += static_cast<std::int64_t>(length);
            if (!after_block(at, length)) {
                return true;
            }
        }
        return true;
    }
    bool cancelled() const { return cancelled_; }

  private:
    InputFile& file_;
    const ProgressMeter& meter_;
    ByteBuffer block_;
    bool cancelled_ = false;
};

// What the worker found from the middle on, as if nothing came before it.
struct SecondHalf {
    std::int64_t matches = 0;
    std::vector<std::int64_t> first_starts;  // the first kept_starts occurrences
    std::int64_t last_end = 0;  // just behind its last occurrence; the middle when none
    bool cancelled = false;
    bool failed = false;
    std::error_code reason;
};

void count_second_half(RangeReader& reader, std::span<const std::uint8_t> keyword,
                       std::int64_t middle, std::int64_t size, std::atomic<std::int64_t>& read,
                       SecondHalf& half) {
    KeywordScanner scanner(keyword);
    const auto length = static_cast<std::int64_t>(keyword.size());
    const bool whole = reader.feed(
        scanner, middle, size,
        [&half, middle, length](std::int64_t match) {
            const std::int64_t start = middle + match;
            if (half.first_starts.size() < kept_starts) {
                half.first_starts.push_back(start);
            }
            ++half.matches;
            half.last_end = start + length;
        },
        [&read](std::int64_t, std::size_t bytes) {
            read.fetch_add(static_cast<std::int64_t>(bytes), std::memory_order_relaxed);
            return true;
        });
    half.cancelled = reader.cancelled();
    half.failed = !whole && !half.cancelled;
    half.reason = half.failed ? take_file_error() : std::error_code{};
}

// How many of the worker's occurrences this thread's chain takes over, once it has
// found every occurrence that begins before the middle and its next search starts at
// `resume`; nothing while the two chains don't yet meet. The worker's j-th occurrence
// is the first one at or after `resume` when `resume` lies between the end of its
// (j-1)-th and its own start: no occurrence begins in that gap, or the worker would have
// found it.
std::optional<std::int64_t> agreement(const SecondHalf& half, std::int64_t resume,
                                      std::int64_t length) {
    const std::vector<std::int64_t>& starts = half.first_starts;
    for (std::size_t j = 0; j < starts.size(); ++j) {
        const bool after_previous = j == 0 || starts[j - 1] + length <= resume;
        if (after_previous && resume <= starts[j]) {
            return half.matches - static_cast<std::int64_t>(j);
        }
    }
    // Past every occurrence the worker kept: they meet here only when it kept them all.
    const bool kept_all = half.matches == static_cast<std::int64_t>(starts.size());
    if (kept_all && (starts.empty() || starts.back() + length <= resume)) {
        return 0;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::int64_t> count_keyword_parts_of(InputFile& file,
                                                   std::span<const std::uint8_t> keyword,
                                                   ProgressMeter& meter, KeywordCountShape shape) {
    const std::int64_t size = file.size();
    const auto length = static_cast<std::int64_t>(keyword.size());
    const bool two = length > 0 && size >= shape.two_readers_from;
    const std::int64_t middle = two ? size / 2 : size;

    std::atomic<std::int64_t> worker_read{0};
    SecondHalf half;
    half.last_end = middle;
    RangeReader second_reader(file, meter, shape.block_bytes);
    WorkQueue worker;
    if (two) {
        worker.submit(
            [&] { count_second_half(second_reader, keyword, middle, size, worker_read, half); });
    }

    // This thread's chain: its occurrences, and where its next search starts.
    std::int64_t matches = 0;
    std::int64_t resume = 0;
    // Once the chains meet: the worker's occurrences this thread takes over.
    std::optional<std::int64_t> met;
    const auto on_match = [&](std::int64_t start) {
        if (met) {
            return;
        }
        ++matches;
        resume = start + length;
        if (two && start >= middle) {
            met = agreement(half, resume, length);
        }
    };

    KeywordScanner scanner(keyword);
    RangeReader reader(file, meter, shape.block_bytes);
    // Up to the last byte of an occurrence that begins before the middle.
    const std::int64_t first_end = two ? std::min(size, middle + length - 1) : size;
    const bool first_read =
        reader.feed(scanner, 0, first_end, on_match, [&](std::int64_t at, std::size_t bytes) {
            // The bytes past the middle are the worker's to count.
            const auto read = static_cast<std::int64_t>(bytes);
            const std::int64_t own = std::clamp<std::int64_t>(middle - (at - read), 0, read);
            meter.advance(own + worker_read.exchange(0));
            return true;
        });
    worker.wait();
    meter.advance(worker_read.exchange(0));
    if (reader.cancelled() || half.cancelled) {
        return std::nullopt;
    }
    if (!first_read) {
        return -1;
    }
    if (half.failed) {
        note_file_error(half.reason);
        return -1;
    }
    if (two) {
        met = agreement(half, resume, length);
        // Read on (the worker counted these bytes already) until the chains meet. Once
        // this thread has read past the worker's last occurrence, it has found all
        // that are left: none begins behind that one, or the worker would have found it.
        const auto read_on = [&](std::int64_t at, std::size_t) {
            if (!met && at >= half.last_end + length - 1) {
                met = 0;
            }
            return !met;
        };
        if (!met && !reader.feed(scanner, first_end, size, on_match, read_on)) {
            return reader.cancelled() ? std::nullopt : std::optional<std::int64_t>(-1);
        }
        if (met) {
            matches += *met;
            resume = *met > 0 ? half.last_end : resume;
        }
    }
    // A part for each occurrence, and one more for any bytes behind the last.
    return matches + (size > resume ? 1 : 0);
}

}  // namespace sundrel
