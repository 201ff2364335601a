#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "engine/base/file_system.h"
#include "engine/base/progress_meter.h"

namespace sundrel {

// The parts a keyword cuts a file into (as KeywordCutter cuts it: one per occurrence,
// and one more when bytes follow the last), counted by two readers at once: this thread
// from the start, a worker from the middle. The count is a pass before any piece is
// written, so it is time the user waits for with nothing to show; halving it is most of
// what a keyword split costs beyond a plain one.
//
// The occurrences are leftmost and non-overlapping, so where one lies depends on the one
// before; the worker's, found as if nothing came before the middle, are taken from the
// first one on which both readers agree. A keyword that overlaps itself across the
// middle without the two ever agreeing leaves this thread to read on to the end alone.
//
// How the count reads: blocks few enough to stay in the core's cache from the copy out of
// the page cache to the search, and a second reader only where its start costs less than
// its half saves. Tests make both small, to cross the middle and the blocks often.
struct KeywordCountShape {
    std::size_t block_bytes = std::size_t{256} << 10;
    std::int64_t two_readers_from = std::int64_t{8} << 20;
};

// `file` is read from both threads at once. Nothing when cancelled; -1 when the file
// can't be read (its reason noted on this thread).
std::optional<std::int64_t> count_keyword_parts_of(InputFile& file,
                                                   std::span<const std::uint8_t> keyword,
                                                   ProgressMeter& meter,
                                                   KeywordCountShape shape = {});

}  // namespace sundrel
