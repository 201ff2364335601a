#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "engine/base/digest.h"
#include "engine/base/sha256.h"

namespace sundrel {

// Hashes on a thread of its own, so reading and writing go on while a hash runs: a
// caller typically reads block k + 1 while block k is hashed. Work is done in the order
// it was submitted.
class HashWorker {
  public:
    HashWorker();
    // Finishes the work in hand and drops work not yet begun.
    ~HashWorker();
    HashWorker(const HashWorker&) = delete;
    HashWorker& operator=(const HashWorker&) = delete;

    // Queues `bytes` to be added to each of `targets`. The bytes must stay unchanged, and
    // the targets untouched, until wait() returns, or wait_for() of the ticket returned.
    std::uint64_t submit(std::span<const std::uint8_t> bytes, std::vector<Digest*> targets);
    // Blocks until all submitted work is done.
    void wait();
    // Blocks until the work of `ticket` and all work before it is done; 0 waits for nothing.
    void wait_for(std::uint64_t ticket);
    // Whether all submitted work is done: its targets may then be fed on the caller's
    // thread, until the next submit.
    bool idle();

  private:
    struct Job {
        std::span<const std::uint8_t> bytes;
        std::vector<Digest*> targets;
    };
    void run();

    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable all_done_;
    std::deque<Job> jobs_;
    std::uint64_t submitted_ = 0;  // tickets given, from 1
    std::uint64_t completed_ = 0;  // work done, in the order given
    bool busy_ = false;
    bool stopping_ = false;
    // Started last, once everything it uses exists.
    std::thread thread_;
};

}  // namespace sundrel
