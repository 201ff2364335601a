#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "engine/base/progress_meter.h"
#include "engine/base/work_queue.h"
#include "foundation/byte_buffer.h"

namespace sundrel {

// The one place that decides when a buffer may be refilled. A streaming loop is a fill
// step (bytes into a block) and a deliver step (the block's bytes handed on: written
// here, or given to the pump's workers to hash, code or encrypt beside the loop). The
// pump keeps a ring of blocks, and for each the tickets of the work its workers took on
// while it was delivered; a block is filled again only once that work is done, so bytes
// handed to another thread stay put until that thread is done with them.
//
// Work on a block's bytes goes to the pump's workers and nowhere else: the pump can't
// wait for work it doesn't know of.
class BlockPump {
  public:
    // Bytes put into `room`, fewer than its size only at the end of a stream (the run
    // ends there); nothing on a failure, a source found shorter than it should be
    // included. `offset` counts the bytes filled by this run before.
    using Fill = std::function<std::optional<std::size_t>(std::int64_t offset,
                                                          std::span<std::uint8_t> room)>;
    class Block;
    // Hands on the `length` bytes just filled into `block`; false on a failure.
    using Deliver = std::function<bool(Block& block, std::size_t length)>;

    enum class End { done, cancelled, fill_failed, deliver_failed };
    // Whether the meter counts the bytes delivered, or is only asked about cancel (a
    // step that tells its progress in its own terms).
    enum class Counting { bytes, none };

    class Block {
      public:
        // The room a fill writes to, after the headroom.
        std::span<std::uint8_t> room(std::size_t length) {
            return {bytes_.data() + headroom_, length};
        }
        // The headroom and the first `length` bytes of the room: for a step that keeps
        // bytes of the last block in front of the next.
        std::span<std::uint8_t> with_headroom(std::size_t length) {
            return {bytes_.data(), headroom_ + length};
        }

      private:
        friend class BlockPump;
        ByteBuffer bytes_;
        std::size_t headroom_ = 0;
        std::vector<WorkQueue::Ticket> held_;  // per worker: its work on these bytes
    };

    // `blocks` blocks of `headroom` + `block_bytes` bytes each, worked on beside the loop
    // by `workers`, which outlive the pump. `meter` (when given) is polled for cancel
    // before every block and, counting bytes, advanced by every block delivered.
    BlockPump(std::vector<WorkQueue*> workers, std::size_t blocks, std::size_t block_bytes,
              ProgressMeter* meter, std::size_t headroom = 0,
              Counting counting = Counting::bytes);
    // Waits for the work on every block: their memory goes with the pump.
    ~BlockPump();
    BlockPump(const BlockPump&) = delete;
    BlockPump& operator=(const BlockPump&) = delete;

    std::size_t block_bytes() const { return block_bytes_; }

    // Fills and delivers block after block, each at most block_bytes() long, until
    // `total` bytes went through (-1: no limit) or a fill gave fewer than asked. The ring
    // goes on where the last run left it. Any ending but done waits for every worker,
    // so whatever the steps wrote may be cleaned up at once.
    End run(std::int64_t total, const Fill& fill, const Deliver& deliver);

    // The same one block at a time, for a loop that is driven from outside (a stream
    // read on demand): the block whose turn it is, once the work on its last bytes is
    // done; then delivered() after its bytes were handed on.
    Block& next_block();
    void delivered(Block& block);
    // Waits for the work on `block`'s bytes, for a step that reads what that work wrote.
    void settle(Block& block);
    // Waits for the work on every block.
    void drain();

  private:
    std::vector<WorkQueue*> workers_;
    std::vector<Block> blocks_;
    std::size_t block_bytes_;
    ProgressMeter* meter_;
    Counting counting_;
    std::size_t turn_ = 0;
};

}  // namespace sundrel
