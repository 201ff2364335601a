/*
 * Carries a split's image from an ImageStream into a PieceWriter, one BlockPump run at a time, for
 * three ways of cutting. Fixed pieces get set ends. Stream pieces begin as their bytes arrive.
 * Keyword pieces are the parts a KeywordCutter finds between occurrences. Each loop turns the
 * pump's End into a StepResult through ended(), which takes a failed delivery's cause from the
 * writer, since the write callbacks report only a bool. A keyword split's parts are counted in a
 * pass of their own before writing, and the writing pass checks its piece count against that one.
 */
#include "engine/commands/split_feeders.h"

#include <algorithm>

#include "engine/base/block_pump.h"
#include "engine/base/block_sizes.h"
#include "engine/stream/keyword_counter.h"
#include "engine/stream/keyword_cutter.h"
#include "foundation/byte_buffer.h"
#include "foundation/text_ops.h"

namespace sundrel {
namespace {

using End = BlockPump::End;

// Blocks no larger than the image, so a small split holds little.
std::size_t block_for(std::int64_t image_length) {
    // Clamped to at least 1, so an empty image still gets a usable block; e.g. a 100-byte image
    // gets a 100-byte block, and a huge one gets file_block_size.
    return static_cast<std::size_t>(std::clamp<std::int64_t>(image_length, 1, file_block_size));
}

// A block of the image read whole, or nothing.
BlockPump::Fill whole_blocks_of(ImageStream& image) {
    return [&image](std::int64_t, std::span<std::uint8_t> room) {
        // A block is delivered only when next() fills the whole room; otherwise nullopt ends the
        // run as a failed fill.
        return image.next(room) ? std::optional<std::size_t>(room.size()) : std::nullopt;
    };
}

// The write callbacks return only a bool, so for a failed delivery the cause is read back from the
// writer's last failure.
StepResult ended(End end, const PieceWriter& writer) {
    switch (end) {
        case End::done:
            break;
        case End::cancelled:
            return {StepFailure::cancelled, {}};
        case End::fill_failed:
            return {StepFailure::read, {}};
        case End::deliver_failed:
            return writer.last_failure();
    }
    return {};
}

// A keyword's parts as pieces: a part begins a piece with its first byte, or with its
// end when it has none.
class PartsToPieces : public PartReceiver {
  public:
    explicit PartsToPieces(PieceWriter& writer) : writer_(writer) {}
    bool bytes(std::span<const std::uint8_t> part_bytes) override {
        return opened() && writer_.bytes(part_bytes).ok();
    }
    bool end_part() override { return opened() && writer_.end_piece().ok(); }

  private:
    // A piece is begun only when a part first reaches it, so a part opens one piece whether or not
    // it has bytes.
    bool opened() { return writer_.piece_open() || writer_.begin_piece().ok(); }
    PieceWriter& writer_;
};

// Waits, however the feed ends, until no worker reads bytes the cutter handed on from
// its own memory.
struct HashesDone {
    PieceWriter& writer;
    ~HashesDone() { writer.wait(); }
};

}  // namespace

std::int64_t fixed_piece_end(const SplitPlan& plan, std::int64_t n) {
    // E.g. image 10, S 3, N 4: the pieces end at 3, 6, 9 and 10. By count, S is F / N truncated,
    // so the last end is set to the image length to take the remainder and any growth of an
    // enciphered image.
    return n == plan.count ? plan.image_length : std::min(n * plan.piece_size, plan.image_length);
}

StepResult feed_fixed_pieces(ImageStream& image, const SplitPlan& plan, PieceWriter& writer,
                             ProgressMeter& meter, const FeedPace& pace) {
    BlockPump pump(writer.workers(), 2, block_for(plan.image_length), &meter);
    std::int64_t written = 0;
    StepResult paced;
    // Returning false stops the pump; a pace failure is kept in paced so it can be told apart from
    // a writer failure.
    const auto write = [&](BlockPump::Block& block, std::size_t length) {
        if (!writer.bytes(block.room(length)).ok()) {
            return false;
        }
        written += static_cast<std::int64_t>(length);
        paced = pace ? pace(written) : StepResult{};
        return paced.ok();
    };
    std::int64_t offset = 0;
    for (std::int64_t n = 1; n <= plan.count; ++n) {
        const std::int64_t end = fixed_piece_end(plan, n);
        if (const StepResult begun = writer.begin_piece(); !begun.ok()) {
            return begun;
        }
        // Each piece is its own pump run of exactly end - offset bytes, so no block straddles two
        // pieces.
        const StepResult fed = ended(pump.run(end - offset, whole_blocks_of(image), write), writer);
        // Checked before fed: a pace failure makes write return false, which ended() would report
        // as the writer's last failure instead.
        if (!paced.ok()) {
            return paced;
        }
        if (!fed.ok()) {
            return fed;
        }
        offset = end;
        if (const StepResult closed = writer.end_piece(); !closed.ok()) {
            return closed;
        }
    }
    return {};
}

StreamFeed feed_stream_pieces(ImageStream& image, const SplitPlan& plan, PieceWriter& writer,
                              ProgressMeter& meter) {
    BlockPump pump(writer.workers(), 2, static_cast<std::size_t>(file_block_size), &meter);
    bool stream_ended = false;
    // next_some may return fewer bytes than asked; a short read is taken as the stream's end,
    // after which the loop starts no further run.
    const auto read = [&image, &stream_ended](std::int64_t, std::span<std::uint8_t> room) {
        const auto got = image.next_some(room);
        stream_ended = got && *got < room.size();
        return got;
    };
    StreamOverflow overflow = StreamOverflow::none;
    const std::int64_t most_pieces = plan.most_pieces();
    // A piece begins with its first byte, once it is known there is one.
    const auto write = [&](BlockPump::Block& block, std::size_t length) {
        if (!writer.piece_open()) {
            // With numbered names of 3 digits, piece 999 is the last nameable one, so the split
            // stops there instead of widening names.
            if (writer.pieces() == plan.last_stream_number()) {
                overflow = StreamOverflow::names_outgrown;
                return false;
            }
            if (writer.pieces() + 1 > most_pieces) {
                overflow = StreamOverflow::manifest_outgrown;
                return false;
            }
            if (!writer.begin_piece().ok()) {
                return false;
            }
        }
        return writer.bytes(block.room(length)).ok();
    };
    // Each run takes at most piece_size bytes. A run that meets the stream's end before any byte
    // begins no piece, so no empty piece follows an exact multiple of S.
    while (!stream_ended) {
        const End end = pump.run(plan.piece_size, read, write);
        // Overflow is checked first because write's false also surfaces as deliver_failed.
        if (overflow != StreamOverflow::none) {
            return {{}, overflow};
        }
        if (const StepResult fed = ended(end, writer); !fed.ok()) {
            return {fed};
        }
        if (writer.piece_open()) {
            if (const StepResult closed = writer.end_piece(); !closed.ok()) {
                return {closed};
            }
        }
    }
    return {};
}

StepResult feed_keyword_parts(ImageStream& image, const SplitPlan& plan, PieceWriter& writer,
                              ProgressMeter& meter) {
    PartsToPieces parts(writer);
    const ByteBuffer keyword = text_to_bytes(plan.keyword);
    KeywordCutter cutter(keyword, parts);
    // Declared after the cutter, so in reverse destruction it waits for the workers before the
    // cutter and keyword are freed, on every return path.
    const HashesDone hashes_done{writer};
    // Each block is read behind the cutter's room, while the other one's bytes may still
    // be hashed; the parts are handed on from the block itself.
    BlockPump pump(writer.workers(), 2, block_for(plan.image_length), &meter, cutter.headroom());
    const End end = pump.run(plan.image_length, whole_blocks_of(image),
                             [&cutter](BlockPump::Block& block, std::size_t length) {
                                 return cutter.feed(block.with_headroom(length));
                             });
    if (const StepResult fed = ended(end, writer); !fed.ok()) {
        return fed;
    }
    // finish() may still hand on the last part; its failure is taken from the writer.
    if (!cutter.finish()) {
        return writer.last_failure();
    }
    // The source changed between the passes: the parts are not those counted.
    return writer.pieces() == plan.count ? StepResult{} : StepResult{StepFailure::read, {}};
}

std::optional<std::int64_t> count_keyword_parts(ImageStream& image, const SplitPlan& plan,
                                                ProgressMeter& meter) {
    struct Counter : PartReceiver {
        std::int64_t parts = 0;
        bool bytes(std::span<const std::uint8_t>) override { return true; }
        bool end_part() override {
            ++parts;
            return true;
        }
    } counter;
    const ByteBuffer keyword = text_to_bytes(plan.keyword);
    KeywordCutter cutter(keyword, counter);
    // No workers and one block, since counting hashes nothing. write always returns true, so the
    // run ends only done, cancelled or on a failed fill.
    BlockPump pump({}, 1, block_for(plan.image_length), &meter, cutter.headroom());
    meter.set_step(ProgressStep::checking);
    const End end = pump.run(plan.image_length, whole_blocks_of(image),
                             [&cutter](BlockPump::Block& block, std::size_t length) {
                                 cutter.feed(block.with_headroom(length));
                                 return true;
                             });
    if (end == End::cancelled) {
        return std::nullopt;
    }
    if (end != End::done) {
        return -1;
    }
    // finish() may still end a part, so the count is read only after it.
    cutter.finish();
    return counter.parts;
}

std::optional<std::int64_t> count_keyword_parts(InputFile& source, const SplitPlan& plan,
                                                ProgressMeter& meter) {
    meter.set_step(ProgressStep::checking);
    return count_keyword_parts_of(source, text_to_bytes(plan.keyword), meter);
}

}  // namespace sundrel
