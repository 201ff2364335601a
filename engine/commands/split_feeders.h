#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "engine/base/progress_meter.h"
#include "engine/base/step_failure.h"
#include "engine/commands/piece_writer.h"
#include "engine/commands/split_plan.h"
#include "engine/stream/image_stream.h"

namespace sundrel {

// The loops that carry a split's image into its pieces, each over one block pump: the
// image is read into a block while the blocks before it are hashed on the writer's
// workers.

// Where piece n (from 1) of a split by count or size ends in its image: pieces 1 to
// N - 1 of S bytes each, piece N the rest of the image (by size never more than S).
std::int64_t fixed_piece_end(const SplitPlan& plan, std::int64_t n);

// Told how many of the image's bytes the pieces hold after every block, for work that
// keeps step with them; a failure stops the feed with it.
using FeedPace = std::function<StepResult(std::int64_t written)>;

// The pieces as fixed_piece_end() cuts them.
StepResult feed_fixed_pieces(ImageStream& image, const SplitPlan& plan, PieceWriter& writer,
                             ProgressMeter& meter, const FeedPace& pace = {});

// Why a stream's split stopped before its end although nothing failed.
enum class StreamOverflow { none, names_outgrown, manifest_outgrown };

struct StreamFeed {
    StepResult result;
    StreamOverflow overflow = StreamOverflow::none;
};

// A stream: pieces of S bytes each as they come, the last one what is left. It stops,
// with nothing failed, before a piece that its names' width or the manifest's largest
// size can't take.
StreamFeed feed_stream_pieces(ImageStream& image, const SplitPlan& plan, PieceWriter& writer,
                              ProgressMeter& meter);

// The parts between the keyword's occurrences, one piece each. A count of pieces other
// than the plan's means the source changed since its parts were counted: a read failure.
StepResult feed_keyword_parts(ImageStream& image, const SplitPlan& plan, PieceWriter& writer,
                              ProgressMeter& meter);

// The parts a keyword split of the image will make, counted in a pass of its own so
// the checks and the question come before anything is written, as in every other mode.
// Nothing when cancelled; -1 when the image can't be read.
std::optional<std::int64_t> count_keyword_parts(ImageStream& image, const SplitPlan& plan,
                                                ProgressMeter& meter);
// The same of a plain image: the source file, read from two places at once.
std::optional<std::int64_t> count_keyword_parts(InputFile& source, const SplitPlan& plan,
                                                ProgressMeter& meter);

}  // namespace sundrel
