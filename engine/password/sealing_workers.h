#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "engine/base/work_queue.h"

namespace sundrel {

// The pump workers that seal or open a set's chunks, one per core (two to four), taking
// the chunks in turn: chunks stand alone, so they are worked on at once.
class SealingWorkers {
  public:
    SealingWorkers();

    // For the pump that holds the chunks' bytes.
    std::vector<WorkQueue*> queues() const;
    // Queues `job` on the next worker in turn. A job that throws (OpenSSL without
    // memory) marks the workers failed.
    void submit(std::function<void()> job);
    // Whether a job threw; true only once that job is done (the pump settled it).
    bool failed() const { return failed_.load(std::memory_order_acquire); }

  private:
    std::vector<std::unique_ptr<WorkQueue>> queues_;
    std::size_t next_ = 0;
    std::atomic<bool> failed_{false};
};

}  // namespace sundrel
