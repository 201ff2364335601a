/*
 * Runs submitted jobs on one worker thread started in the constructor, with all counters and the
 * deque under one mutex. submit appends a job and hands out the next ticket; the worker pops jobs
 * in order, runs each with the lock released, then counts it done and wakes every waiter. Because
 * jobs finish in submission order, completed_ >= ticket means that job and all before it are done.
 */
#include "engine/base/work_queue.h"

#include <utility>

namespace sundrel {

WorkQueue::WorkQueue() : thread_([this] { run(); }) {}

WorkQueue::~WorkQueue() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        // Queued jobs are cleared before the worker sees stopping_, so only a job already running
        // gets to finish.
        jobs_.clear();
    }
    work_ready_.notify_one();
    thread_.join();
}

WorkQueue::Ticket WorkQueue::submit(std::function<void()> job) {
    Ticket ticket = 0;
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        ticket = ++submitted_;
    }
    work_ready_.notify_one();
    return ticket;
}

WorkQueue::Ticket WorkQueue::last_ticket() {
    const std::lock_guard lock(mutex_);
    return submitted_;
}

void WorkQueue::wait_for(Ticket ticket) {
    std::unique_lock lock(mutex_);
    job_done_.wait(lock, [this, ticket] { return completed_ >= ticket; });
}

void WorkQueue::wait() {
    std::unique_lock lock(mutex_);
    job_done_.wait(lock, [this] { return completed_ == submitted_; });
}

bool WorkQueue::idle() {
    const std::lock_guard lock(mutex_);
    return completed_ == submitted_;
}

void WorkQueue::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        // Stopping wins over any jobs still queued.
        if (stopping_) {
            return;
        }
        const std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        // Unlocked while the job runs, so submit and the waits are not held up by it.
        lock.unlock();
        job();
        lock.lock();
        ++completed_;
        // notify_all because several threads may be waiting, each on a different ticket.
        job_done_.notify_all();
    }
}

}  // namespace sundrel
