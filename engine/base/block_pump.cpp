/*
 * Implements the ring that BlockPump keeps: each block remembers, per worker, the ticket of the
 * last work queued while it was delivered, and that ticket is waited for before the block is
 * handed out again. run() drives the ring itself through fill and deliver steps. next_block() and
 * delivered() let an outside loop do the same steps one at a time. The position in the ring
 * (turn_) and each block's tickets are the state those calls share.
 */
#include "engine/base/block_pump.h"

#include <algorithm>
#include <utility>

namespace sundrel {

// At least one block, so the modulo in next_block() never divides by zero: asking for 0 blocks
// gives 1.
BlockPump::BlockPump(std::vector<WorkQueue*> workers, std::size_t blocks,
                     std::size_t block_bytes, ProgressMeter* meter, std::size_t headroom,
                     Counting counting)
    : workers_(std::move(workers)),
      blocks_(std::max<std::size_t>(blocks, 1)),
      block_bytes_(block_bytes),
      meter_(meter),
      counting_(counting) {
    for (Block& block : blocks_) {
        // Each block's buffer is the headroom followed by a full block; room() writes just past
        // the headroom.
        block.bytes_.resize(headroom + block_bytes);
        block.headroom_ = headroom;
        // One ticket per worker, at the same index as in workers_, so settle() can pair them by
        // position.
        block.held_.assign(workers_.size(), 0);
    }
}

BlockPump::~BlockPump() {
    // The blocks' memory is freed with the pump, so no worker may still be reading it.
    drain();
}

void BlockPump::settle(Block& block) {
    for (std::size_t i = 0; i < workers_.size(); ++i) {
        workers_[i]->wait_for(block.held_[i]);
    }
}

void BlockPump::drain() {
    for (WorkQueue* worker : workers_) {
        worker->wait();
    }
}

BlockPump::Block& BlockPump::next_block() {
    Block& block = blocks_[turn_];
    // The turn moves on before the wait: with 2 blocks the turns go 0, 1, 0, 1, so block 0 is
    // refilled only after the work queued on its previous delivery.
    turn_ = (turn_ + 1) % blocks_.size();
    settle(block);
    return block;
}

// Work queued before the delivery ended covers this block's bytes and, as each worker
// goes in order, nothing the block still waits for comes after it.
void BlockPump::delivered(Block& block) {
    for (std::size_t i = 0; i < workers_.size(); ++i) {
        block.held_[i] = workers_[i]->last_ticket();
    }
}

BlockPump::End BlockPump::run(std::int64_t total, const Fill& fill, const Deliver& deliver) {
    // Every early ending waits for all workers first, so the caller may remove what the steps
    // wrote.
    const auto ended = [this](End end) {
        drain();
        return end;
    };
    for (std::int64_t offset = 0; total < 0 || offset < total;) {
        if (meter_ != nullptr && meter_->cancelled()) {
            return ended(End::cancelled);
        }
        // With 1 MiB blocks and a total of 2.5 MiB, the third block asks for only the last 0.5
        // MiB.
        const auto asked = static_cast<std::size_t>(
            total < 0 ? static_cast<std::int64_t>(block_bytes_)
                      : std::min(static_cast<std::int64_t>(block_bytes_), total - offset));
        Block& block = next_block();
        const auto got = fill(offset, block.room(asked));
        if (!got) {
            return ended(End::fill_failed);
        }
        if (*got > 0) {
            const bool handed_on = deliver(block, *got);
            // Tickets are taken even when the delivery failed, so work it had already queued is
            // counted against this block.
            delivered(block);
            if (!handed_on) {
                return ended(End::deliver_failed);
            }
            offset += static_cast<std::int64_t>(*got);
            if (meter_ != nullptr && counting_ == Counting::bytes) {
                meter_->advance(static_cast<std::int64_t>(*got));
            }
        }
        // A short fill, an empty one included, ends the run as done.
        if (*got < asked) {
            break;  // a stream's end
        }
    }
    return End::done;
}

}  // namespace sundrel
