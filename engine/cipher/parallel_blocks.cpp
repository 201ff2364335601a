#include "engine/cipher/parallel_blocks.h"

#include <exception>
#include <system_error>
#include <thread>

namespace sundrel {

void in_two_halves(std::size_t total, std::size_t unit,
                   const std::function<void(std::size_t offset, std::size_t length)>& work) {
    static const bool two_cores = std::thread::hardware_concurrency() >= 2;
    const std::size_t first = total / unit / 2 * unit;
    if (total < two_thread_threshold || !two_cores || first == 0) {
        work(0, total);
        return;
    }
    std::exception_ptr second_failure;
    std::thread second;
    try {
        second = std::thread([&] {
            try {
                work(first, total - first);
            } catch (...) {
                second_failure = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        // No thread to be had: the work is done all the same, on one core.
        work(0, total);
        return;
    }
    try {
        work(0, first);
    } catch (...) {
        second.join();
        throw;
    }
    second.join();
    if (second_failure) {
        std::rethrow_exception(second_failure);
    }
}

}  // namespace sundrel
