/*
 * Tests BlockPump, which fills a set number of blocks from a Fill callback at rising offsets and
 * hands each filled block to a deliver callback that may queue work on the pump's WorkQueues. The
 * tests check four things: bytes arrive whole and in order for known lengths and for streams
 * (length -1); a block is not refilled while work queued on it is pending; a cancel, a fill
 * failure or a delivery failure ends the run with the matching End and with its queued work
 * finished; and the ProgressMeter advances by each delivered block. The tests call drain before
 * reading what the workers produced.
 */
#include "engine/base/block_pump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "engine/base/progress.h"
#include "engine/base/progress_meter.h"
#include "foundation/byte_buffer.h"
#include "tests/support/random_buffer.h"

namespace sundrel {
namespace {

using testing::random_buffer;

// Block size in bytes; the lengths below sit around it to hit partial, exact and multiple blocks.
constexpr std::size_t block = 4096;

// A fill that copies from `source` at the offset the pump gives.
BlockPump::Fill fill_from(const ByteBuffer& source) {
    // The lambda keeps a reference to source, so the buffer must outlive every call. It returns
    // the count copied, which falls short of the room only at the end of the data; for a stream
    // run that short or zero count is the only sign of the end this fill gives.
    return [&source](std::int64_t offset, std::span<std::uint8_t> room) {
        const auto at = static_cast<std::size_t>(offset);
        // For 5 * block + 3 bytes, the call at offset 5 * block gets min(block, 3) = 3 bytes.
        const std::size_t length = std::min(room.size(), source.size() - at);
        // An empty source has no data pointer; memcpy wants one even for no bytes.
        if (length > 0) std::memcpy(room.data(), source.data() + at, length);
        return std::optional<std::size_t>(length);
    };
}

// Every byte reaches the worker once and in order, whatever the length, known or not.
TEST(BlockPump, HandsEveryByteToItsWorkersInOrder) {
    // Length 0 gives no blocks at all. block - 1, block and block + 1 test the edges of one block,
    // and 5 * block + 3 needs six blocks from a pump that has three, so blocks must be reused.
    const std::size_t lengths[] = {0, 1, block - 1, block, block + 1, 5 * block + 3};
    for (const std::size_t length : lengths) {
        for (const bool known : {true, false}) {
            SCOPED_TRACE(::testing::Message() << length << (known ? " known" : " a stream"));
            // Seeded by the length, so each size gets different but repeatable bytes.
            const ByteBuffer source = random_buffer(length, static_cast<unsigned>(length));
            ByteBuffer seen;
            WorkQueue worker;
            CancelToken cancel;
            ProgressMeter meter(nullptr, &cancel);
            // One worker, three blocks of `block` bytes each, and a meter that watches the token.
            BlockPump pump({&worker}, 3, block, &meter);
            const auto end = pump.run(
                known ? static_cast<std::int64_t>(length) : -1, fill_from(source),
                [&](BlockPump::Block& b, std::size_t got) {
                    // b.room(got) is the span of the block's filled bytes. The queued task
                    // captures that span, not a copy, so it reads the block when it runs; this is
                    // why the pump must not refill the block first.
                    const auto bytes = b.room(got);
                    worker.submit([&seen, bytes] {
                        seen.insert(seen.end(), bytes.begin(), bytes.end());
                    });
                    return true;
                });
            // Waits for the queued tasks before seen is compared; without it, tasks could still be
            // appending to seen.
            pump.drain();
            EXPECT_EQ(end, BlockPump::End::done);
            EXPECT_EQ(seen, source);
        }
    }
}

// A slow worker checks that the bytes it was given don't change under it: the pump must
// wait for it before it fills that block again, on each of its workers.
TEST(BlockPump, NeverRefillsABlockWhileWorkOnItIsPending) {
    // With one block, every fill must wait for both queues; more blocks make reuse less frequent,
    // but the same rule must hold.
    for (const std::size_t blocks : {1, 2, 4}) {
        SCOPED_TRACE(blocks);
        const ByteBuffer source = random_buffer(40 * block, 7);
        std::atomic<int> changed{0};
        WorkQueue quick;
        WorkQueue slow;
        // Every block gets work on both queues and the slow one lags behind, so the pump must wait
        // on each queue, not only the first, before it refills a block.
        BlockPump pump({&quick, &slow}, blocks, block, nullptr);
        const auto check_later = [&changed](std::span<const std::uint8_t> bytes,
                                            ByteBuffer copy, int pause_us) {
            // The task keeps the span and a copy taken at delivery. After its pause it compares
            // the two, so a refill in the meantime shows up as a count in changed.
            return [&changed, bytes, copy = std::move(copy), pause_us] {
                std::this_thread::sleep_for(std::chrono::microseconds(pause_us));
                if (!std::equal(bytes.begin(), bytes.end(), copy.begin(), copy.end())) {
                    ++changed;
                }
            };
        };
        const auto end = pump.run(static_cast<std::int64_t>(source.size()), fill_from(source),
                                  [&](BlockPump::Block& b, std::size_t got) {
                                      const auto bytes = b.room(got);
                                      const ByteBuffer copy(bytes.begin(), bytes.end());
                                      quick.submit(check_later(bytes, copy, 0));
                                      // The 300 microsecond pause would let the pump overwrite a
                                      // block if it waited only on the quick queue.
                                      slow.submit(check_later(bytes, copy, 300));
                                      return true;
                                  });
        pump.drain();
        EXPECT_EQ(end, BlockPump::End::done);
        EXPECT_EQ(changed.load(), 0);
    }
}

// One way to end a run, with the End and the delivery count it must produce; -1 in a field means
// that step never fails, and the fail fields count calls from 0.
struct StopCase {
    const char* name;
    int cancel_after;  // blocks delivered when the user cancels; -1 never
    int fill_fails_at;
    int deliver_fails_at;
    BlockPump::End end;
    int delivered;
};

// Whatever ends the run, it ends at once, nothing is delivered after it, and no work
// on the blocks is left running: the caller may clean up straight away.
TEST(BlockPump, StopsAtACancelOrAFailureWithItsWorkDone) {
    // The source is 8 blocks. Cancelling at 3 means the third delivery sets the token and no
    // fourth follows. A failed delivery still counts, so failing index 0 gives 1 delivered and
    // failing index 7 gives 8.
    const StopCase cases[] = {
        {"cancel first", 0, -1, -1, BlockPump::End::cancelled, 0},
        {"cancel in the middle", 3, -1, -1, BlockPump::End::cancelled, 3},
        {"cancel at the last", 7, -1, -1, BlockPump::End::cancelled, 7},
        {"first fill fails", -1, 0, -1, BlockPump::End::fill_failed, 0},
        {"a later fill fails", -1, 5, -1, BlockPump::End::fill_failed, 5},
        {"first delivery fails", -1, -1, 0, BlockPump::End::deliver_failed, 1},
        {"last delivery fails", -1, -1, 7, BlockPump::End::deliver_failed, 8},
        {"nothing stops it", -1, -1, -1, BlockPump::End::done, 8},
    };
    const ByteBuffer source = random_buffer(8 * block, 3);
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        CancelToken cancel;
        ProgressMeter meter(nullptr, &cancel);
        WorkQueue worker;
        std::atomic<int> pending{0};
        int delivered = 0;
        int filled = 0;
        BlockPump pump({&worker}, 2, block, &meter);
        // A token cancelled before run must stop the run before any fill, which is checked below
        // by filled staying 0.
        if (c.cancel_after == 0) {
            cancel.cancel();
        }
        const BlockPump::Fill fill = [&](std::int64_t offset, std::span<std::uint8_t> room) {
            // filled counts calls from 0, so fill_fails_at 5 lets five fills through and fails the
            // sixth, leaving five blocks delivered.
            if (filled++ == c.fill_fails_at) {
                return std::optional<std::size_t>();
            }
            return fill_from(source)(offset, room);
        };
        const auto end = pump.run(static_cast<std::int64_t>(source.size()), fill,
                                  [&](BlockPump::Block&, std::size_t) {
                                      // pending rises before the task is queued and falls when it
                                      // ends, so a nonzero value after run means work on a block
                                      // outlived the run.
                                      ++pending;
                                      worker.submit([&pending] {
                                          std::this_thread::sleep_for(
                                              std::chrono::microseconds(200));
                                          --pending;
                                      });
                                      if (++delivered == c.cancel_after) {
                                          cancel.cancel();
                                      }
                                      // delivered - 1 is the index of this delivery, so the call
                                      // at deliver_fails_at returns false.
                                      return delivered - 1 != c.deliver_fails_at;
                                  });
        if (c.cancel_after == 0) {
            EXPECT_EQ(filled, 0);
        }
        EXPECT_EQ(end, c.end);
        EXPECT_EQ(delivered, c.delivered);
        // A done run is not drained here, so pending may still be nonzero; only an early end must
        // return with its work finished.
        if (end != BlockPump::End::done) {
            EXPECT_EQ(pending.load(), 0) << "work still running when the run ended";
        }
    }
}

// Progress counts the bytes delivered, block by block.
TEST(BlockPump, AdvancesTheMeterByEachBlockDelivered) {
    // Records each done count the meter reports, in order.
    struct Last : ProgressObserver {
        std::vector<std::int64_t> done;
        void report(const ProgressReport& progress) override { done.push_back(progress.done); }
    } observer;
    ProgressMeter meter(&observer, nullptr);
    const ByteBuffer source = random_buffer(2 * block + 1, 9);
    // With no workers, the deliver callback queues nothing, so the pump has no work to wait on.
    BlockPump pump({}, 2, block, &meter);
    pump.run(static_cast<std::int64_t>(source.size()), fill_from(source),
             [](BlockPump::Block&, std::size_t) { return true; });
    // 2 * block + 1 bytes arrive as two full blocks and a single byte, giving one report per
    // delivery: block, 2 * block, then 2 * block + 1.
    EXPECT_EQ(observer.done,
              (std::vector<std::int64_t>{block, 2 * block, 2 * block + 1}));
}

}  // namespace
}  // namespace sundrel
