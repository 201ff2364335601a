#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace sundrel {

// Runs jobs on a thread of its own, one at a time and in the order given, so work goes
// on beside the loop that hands it over. Each job gets a ticket: once wait_for() of it
// returns, the job and every job before it are done, and what they read may change.
// This is the engine's one way of running work beside a loop.
class WorkQueue {
  public:
    using Ticket = std::uint64_t;

    WorkQueue();
    // Finishes the job in hand and drops jobs not yet begun.
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // Queues `job`, which must not throw: whatever it reads must stay unchanged until its
    // ticket is waited for.
    Ticket submit(std::function<void()> job);
    // The ticket of the last job submitted; 0 before the first.
    Ticket last_ticket();
    // Blocks until the job of `ticket` and all before it are done; 0 waits for nothing.
    void wait_for(Ticket ticket);
    // Blocks until every job submitted is done.
    void wait();
    // Whether every job submitted is done: what they wrote may then be used here, until
    // the next submit.
    bool idle();

  private:
    void run();

    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable job_done_;
    std::deque<std::function<void()>> jobs_;
    Ticket submitted_ = 0;  // tickets given, from 1
    Ticket completed_ = 0;  // jobs done, in the order given
    bool stopping_ = false;
    // Started last, once everything it uses exists.
    std::thread thread_;
};

}  // namespace sundrel
