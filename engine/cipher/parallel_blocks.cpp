#include "engine/cipher/parallel_blocks.h"

#include <exception>
#include <thread>

#include "engine/base/work_queue.h"

namespace sundrel {
namespace {

// The second half's worker, one for the program: started at the first long run, so a
// command that never enciphers starts no thread for it.
WorkQueue& second_half_worker() {
    static WorkQueue worker;
    return worker;
}

}  // namespace

void in_two_halves(std::size_t total, std::size_t unit,
                   const std::function<void(std::size_t offset, std::size_t length)>& work) {
    static const bool two_cores = std::thread::hardware_concurrency() >= 2;
    const std::size_t first = total / unit / 2 * unit;
    if (total < two_thread_threshold || !two_cores || first == 0) {
        work(0, total);
        return;
    }
    std::exception_ptr second_failure;
    WorkQueue& worker = second_half_worker();
    const WorkQueue::Ticket second = worker.submit([&] {
        try {
            work(first, total - first);
        } catch (...) {
            second_failure = std::current_exception();
        }
    });
    try {
        work(0, first);
    } catch (...) {
        worker.wait_for(second);
        throw;
    }
    worker.wait_for(second);
    if (second_failure) {
        std::rethrow_exception(second_failure);
    }
}

}  // namespace sundrel
