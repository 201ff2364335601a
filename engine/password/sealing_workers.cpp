/*
 * Builds two to four work queues and hands jobs to them in turn, wrapping each job so that an
 * exception sets a shared atomic flag instead of leaving the worker.
 */
#include "engine/password/sealing_workers.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace sundrel {
namespace {

std::size_t sealing_worker_count() {
    // Past four the reading and writing of the pieces keep up no longer.
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 4);
}

}  // namespace

SealingWorkers::SealingWorkers() {
    const std::size_t count = sealing_worker_count();
    for (std::size_t i = 0; i < count; ++i) {
        queues_.push_back(std::make_unique<WorkQueue>());
    }
}

std::vector<WorkQueue*> SealingWorkers::queues() const {
    std::vector<WorkQueue*> queues;
    for (const auto& queue : queues_) {
        queues.push_back(queue.get());
    }
    return queues;
}

void SealingWorkers::submit(std::function<void()> job) {
    WorkQueue& queue = *queues_[next_];
    next_ = (next_ + 1) % queues_.size();
    queue.submit([this, job = std::move(job)] {
        try {
            job();
        } catch (...) {
            // This release store pairs with the acquire load in failed().
            failed_.store(true, std::memory_order_release);
        }
    });
}

}  // namespace sundrel
