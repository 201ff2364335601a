/*
 * Runs hashing jobs on one background thread, in the order they were submitted. Callers wait
 * either for a ticket, which is the job's position in that order, or for the queue to empty. One
 * mutex guards the queue, the busy flag and both counters. One condition wakes the worker and the
 * other wakes waiters after each job.
 */
#include "engine/base/hash_worker.h"

#include <utility>

namespace sundrel {

HashWorker::HashWorker() : thread_([this] { run(); }) {}

HashWorker::~HashWorker() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        // Queued jobs are dropped and never run. A job already being hashed finishes first, and
        // join waits for it.
        jobs_.clear();
    }
    work_ready_.notify_one();
    thread_.join();
}

std::uint64_t HashWorker::submit(std::span<const std::uint8_t> bytes,
                                 std::vector<Digest*> targets) {
    std::uint64_t ticket = 0;
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back({bytes, std::move(targets)});
        // Jobs finish in order, so a ticket n is done once completed_ reaches n. For example,
        // ticket 3 is done when completed_ is 3 or more.
        ticket = ++submitted_;
    }
    work_ready_.notify_one();
    return ticket;
}

void HashWorker::wait_for(std::uint64_t ticket) {
    std::unique_lock lock(mutex_);
    all_done_.wait(lock, [this, ticket] { return completed_ >= ticket; });
}

bool HashWorker::idle() {
    const std::lock_guard lock(mutex_);
    return completed_ == submitted_;
}

void HashWorker::wait() {
    std::unique_lock lock(mutex_);
    // Unlike idle(), this blocks until the queue is empty and no job is still hashing.
    all_done_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void HashWorker::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (stopping_) {
            return;
        }
        const Job job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        // The lock is released while hashing, so submit() and the waiters are not held up by a
        // long update.
        lock.unlock();
        // Digest::update doesn't throw, so nothing can escape the thread.
        for (Digest* target : job.targets) {
            target->update(job.bytes);
        }
        lock.lock();
        busy_ = false;
        ++completed_;
        all_done_.notify_all();
    }
}

}  // namespace sundrel
