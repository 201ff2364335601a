#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/base/digest.h"
#include "engine/base/work_queue.h"

namespace sundrel {

// Hashes on a thread of its own, so reading and writing go on while a hash runs: a
// caller typically reads block k + 1 while block k is hashed. Work is done in the order
// it was submitted.
class HashWorker : public WorkQueue {
  public:
    using WorkQueue::submit;
    // Queues `bytes` to be added to each of `targets`. The bytes must stay unchanged, and
    // the targets untouched, until wait() returns, or wait_for() of the ticket returned.
    Ticket submit(std::span<const std::uint8_t> bytes, std::vector<Digest*> targets) {
        // Digest::update doesn't throw.
        return submit([bytes, targets = std::move(targets)] {
            for (Digest* target : targets) {
                target->update(bytes);
            }
        });
    }
};

}  // namespace sundrel
