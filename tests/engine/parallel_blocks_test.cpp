#include "engine/cipher/parallel_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace sundrel {
namespace {

struct Call {
    std::size_t offset;
    std::size_t length;
    std::thread::id thread;
};

std::vector<Call> calls_for(std::size_t total, std::size_t unit) {
    std::mutex mutex;
    std::vector<Call> calls;
    in_two_halves(total, unit, [&](std::size_t offset, std::size_t length) {
        const std::lock_guard lock(mutex);
        calls.push_back({offset, length, std::this_thread::get_id()});
    });
    std::sort(calls.begin(), calls.end(),
              [](const Call& a, const Call& b) { return a.offset < b.offset; });
    return calls;
}

// The calls cover [0, total) once, cut only at whole units; large totals go to two
// threads when there are two cores.
TEST(InTwoHalves, CoversTheRangeInWholeUnits) {
    const bool two_cores = std::thread::hardware_concurrency() >= 2;
    const std::size_t large = two_thread_threshold;
    const std::pair<std::size_t, std::size_t> cases[] = {
        {0, 8},         {8, 8}, {large - 8, 8}, {large, 8}, {large + 8, 8}, {(3 << 20) + 24, 8},
        {large + 1, 8},  // a tail shorter than a unit stays with the second half
        {large, large},  // a single unit can't be cut
    };
    for (const auto& [total, unit] : cases) {
        SCOPED_TRACE(std::to_string(total) + " in units of " + std::to_string(unit));
        const auto calls = calls_for(total, unit);
        const bool cut = two_cores && total >= large && total / unit >= 2;
        ASSERT_EQ(calls.size(), cut ? 2u : 1u);
        std::size_t next = 0;
        for (const Call& call : calls) {
            EXPECT_EQ(call.offset, next);
            EXPECT_EQ(call.offset % unit, 0u);
            next += call.length;
        }
        EXPECT_EQ(next, total);
        if (cut) {
            EXPECT_NE(calls[0].thread, calls[1].thread);
            EXPECT_EQ(calls[0].thread, std::this_thread::get_id());
            EXPECT_LE(calls[1].length - calls[0].length, unit + total % unit);
        }
    }
}

// A failure on either thread reaches the caller, and only after both halves ended.
TEST(InTwoHalves, FailuresReachTheCaller) {
    if (std::thread::hardware_concurrency() < 2) {
        GTEST_SKIP() << "one core: no second thread to fail";
    }
    for (const bool fail_first : {true, false}) {
        std::mutex mutex;
        std::set<std::size_t> finished;
        auto work = [&](std::size_t offset, std::size_t) {
            if ((offset == 0) == fail_first) {
                throw std::runtime_error("half failed");
            }
            const std::lock_guard lock(mutex);
            finished.insert(offset);
        };
        EXPECT_THROW(in_two_halves(1 << 20, 8, work), std::runtime_error);
        EXPECT_EQ(finished.size(), 1u);
    }
}

}  // namespace
}  // namespace sundrel
