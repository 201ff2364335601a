/*
 * Checks RecoveryCoder, which computes R recovery fragments from K equal-length data fragments and
 * rebuilds lost fragments from K of the rest. encoded_fragments fills the data fragments with
 * seeded random bytes and has the coder encode into the trailing recovery slots. rebuild_lost
 * gathers the indices that were not lost, asks pick_sources for a choice among them, asks
 * rebuilder for a plan for the lost indices, and runs that plan. The cases cover byte-for-byte
 * rebuilds across shapes and lengths, refusal of more losses than recovery fragments, agreement
 * across source choices, the counts fits accepts, and rejected source lists.
 */
#include "engine/recovery/recovery_coder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <stdexcept>
#include <vector>

namespace sundrel {
namespace {

using Fragments = std::vector<std::vector<std::uint8_t>>;

struct CoderCase {
    const char* name;
    int data;
    int recovery;
    std::size_t length;
    std::vector<int> lost;  // fragment indices; data first, then recovery
};

// K data fragments of random bytes followed by their R recovery fragments.
Fragments encoded_fragments(const RecoveryCoder& coder, std::size_t length, unsigned seed) {
    std::mt19937 gen(seed);
    // Indices 0..K-1 hold data and K..K+R-1 hold recovery, the same numbering that lost indices
    // use.
    Fragments all(static_cast<std::size_t>(coder.data_count() + coder.recovery_count()),
                  std::vector<std::uint8_t>(length));
    std::vector<const std::uint8_t*> data;
    std::vector<std::uint8_t*> recovery;
    for (int i = 0; i < coder.data_count(); ++i) {
        auto& fragment = all[static_cast<std::size_t>(i)];
        std::generate(fragment.begin(), fragment.end(),
                      [&] { return static_cast<std::uint8_t>(gen()); });
        data.push_back(fragment.data());
    }
    for (int i = coder.data_count(); i < static_cast<int>(all.size()); ++i) {
        recovery.push_back(all[static_cast<std::size_t>(i)].data());
    }
    // encode gets the data pointers, the recovery pointers and the shared length in one call.
    coder.encode(data, recovery, length);
    return all;
}

// Rebuilds `lost` from the rest; none when the coder refuses.
std::optional<Fragments> rebuild_lost(const RecoveryCoder& coder, const Fragments& all,
                                      const std::vector<int>& lost, std::size_t length) {
    std::vector<int> available;
    for (int i = 0; i < static_cast<int>(all.size()); ++i) {
        if (std::find(lost.begin(), lost.end(), i) == lost.end()) {
            available.push_back(i);
        }
    }
    // A refusal from pick_sources or from rebuilder both come back as nullopt, so callers cannot
    // tell which one refused.
    const auto sources = coder.pick_sources(available);
    if (!sources) {
        return std::nullopt;
    }
    const auto plan = coder.rebuilder(*sources, lost);
    if (!plan) {
        return std::nullopt;
    }
    std::vector<const std::uint8_t*> in;
    for (int s : *sources) {
        in.push_back(all[static_cast<std::size_t>(s)].data());
    }
    // Output is prefilled with 0xA5, so a byte the plan fails to write shows up as a mismatch
    // instead of a chance zero.
    Fragments rebuilt(lost.size(), std::vector<std::uint8_t>(length, 0xA5));
    std::vector<std::uint8_t*> out;
    for (auto& fragment : rebuilt) {
        out.push_back(fragment.data());
    }
    plan->rebuild(in, out, length);
    return rebuilt;
}

std::vector<int> range_of(int from, int count) {
    std::vector<int> indices(static_cast<std::size_t>(count));
    // Consecutive indices starting at from: range_of(64, 127) gives 64 through 190.
    std::iota(indices.begin(), indices.end(), from);
    return indices;
}

class RecoveryCoderRebuild : public ::testing::TestWithParam<CoderCase> {};

TEST_P(RecoveryCoderRebuild, GivesBackEveryLostFragmentByteForByte) {
    const auto& c = GetParam();
    const RecoveryCoder coder(c.data, c.recovery);
    const auto all =
        encoded_fragments(coder, c.length, static_cast<unsigned>(c.data * 131 + c.recovery));
    const auto rebuilt = rebuild_lost(coder, all, c.lost, c.length);
    ASSERT_TRUE(rebuilt.has_value());
    for (std::size_t i = 0; i < c.lost.size(); ++i) {
        EXPECT_EQ((*rebuilt)[i], all[static_cast<std::size_t>(c.lost[i])])
            << "fragment " << c.lost[i];
    }
}

// Several shapes reach K + R = 255, the largest sum fits accepts in the test below. Lengths such
// as 1, 31, 33 and 4099 are not multiples of a vector width. In
// one_data_rebuilt_from_last_recovery, losing 0..253 leaves only index 254. In half_and_half,
// losing 64..190 leaves data 0..63 and recovery 191..254, exactly 128 sources.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecoveryCoderRebuild,
    ::testing::Values(CoderCase{"one_data_one_recovery", 1, 1, 100, {0}},
                      CoderCase{"ten_two_first_and_last_data", 10, 2, 4099, {0, 9}},
                      CoderCase{"ten_two_data_and_recovery", 10, 2, 1000, {3, 11}},
                      CoderCase{"ten_two_both_recovery", 10, 2, 1000, {10, 11}},
                      CoderCase{"ten_two_nothing_lost", 10, 2, 64, {}},
                      CoderCase{"four_three_all_recovery_used", 4, 3, 33, {0, 1, 2}},
                      CoderCase{"tiny_length", 5, 2, 1, {1, 4}},
                      CoderCase{"short_of_vector_width", 6, 3, 31, {0, 2, 7}},
                      CoderCase{"more_recovery_than_data", 2, 5, 500, {0, 1, 2, 3, 4}},
                      CoderCase{"one_data_rebuilt_from_last_recovery", 1, 254, 77,
                                range_of(0, 254)},
                      CoderCase{"most_data_two_recovery", 253, 2, 129, {0, 252}},
                      CoderCase{"half_and_half", 128, 127, 65, range_of(64, 127)}),
    [](const auto& test) { return std::string(test.param.name); });

// Each case loses more fragments than there are recovery fragments, so fewer than K remain. For
// example, 3 + 5 losing 6 of 8 leaves 2 where 3 are needed.
TEST(RecoveryCoder, RefusesMoreLossesThanRecoveryFragments) {
    const struct {
        int data;
        int recovery;
        std::vector<int> lost;
    } cases[] = {
        {1, 1, {0, 1}},
        {10, 2, {0, 1, 2}},
        {10, 2, {0, 10, 11}},
        {3, 5, range_of(0, 6)},
    };
    for (const auto& c : cases) {
        const RecoveryCoder coder(c.data, c.recovery);
        // Every case uses the same 40-byte length and seed; only the shape and the losses differ.
        const auto all = encoded_fragments(coder, 40, 7);
        EXPECT_FALSE(rebuild_lost(coder, all, c.lost, 40).has_value())
            << c.data << "+" << c.recovery << " losing " << c.lost.size();
    }
}

TEST(RecoveryCoder, AnyChoiceOfSourcesGivesTheSameData) {
    const RecoveryCoder coder(3, 3);
    const std::size_t length = 300;
    const auto all = encoded_fragments(coder, length, 3);
    // Each choice is three of the six fragments: all data, all recovery, and two mixes. A plan
    // asked for all six indices must give back every data and recovery fragment unchanged.
    const std::vector<std::vector<int>> choices = {{0, 1, 2}, {3, 4, 5}, {0, 4, 5}, {2, 3, 5}};
    for (const auto& sources : choices) {
        const auto plan = coder.rebuilder(sources, std::vector<int>{0, 1, 2, 3, 4, 5});
        ASSERT_TRUE(plan.has_value());
        std::vector<const std::uint8_t*> in;
        for (int s : sources) {
            in.push_back(all[static_cast<std::size_t>(s)].data());
        }
        Fragments out_bytes(6, std::vector<std::uint8_t>(length));
        std::vector<std::uint8_t*> out;
        for (auto& f : out_bytes) {
            out.push_back(f.data());
        }
        plan->rebuild(in, out, length);
        // Comparing the whole set checks the rebuilt recovery fragments as well as the data.
        EXPECT_EQ(out_bytes, all) << "sources " << sources[0] << sources[1] << sources[2];
    }
}

// fits accepts K + R up to 255, with each count at least 1. The constructor throws
// invalid_argument for 250 + 6, whose sum is 256.
TEST(RecoveryCoder, RefusesCountsOutsideTheField) {
    EXPECT_TRUE(RecoveryCoder::fits(1, 1));
    EXPECT_TRUE(RecoveryCoder::fits(253, 2));
    EXPECT_TRUE(RecoveryCoder::fits(1, 254));
    EXPECT_FALSE(RecoveryCoder::fits(254, 2));
    EXPECT_FALSE(RecoveryCoder::fits(0, 2));
    EXPECT_FALSE(RecoveryCoder::fits(2, 0));
    EXPECT_FALSE(RecoveryCoder::fits(2, -1));
    EXPECT_THROW(RecoveryCoder(250, 6), std::invalid_argument);
}

TEST(RecoveryCoder, RefusesBadSourceChoices) {
    // Three data and two recovery fragments give indices 0..4.
    const RecoveryCoder coder(3, 2);
    const std::vector<int> all_wanted = {0};
    // In turn: too few sources, a duplicate source, a source outside 0..4, and a wanted index of
    // -1 are each refused. Three distinct sources in range are accepted.
    EXPECT_FALSE(coder.rebuilder(std::vector<int>{1, 2}, all_wanted).has_value());
    EXPECT_FALSE(coder.rebuilder(std::vector<int>{1, 1, 2}, all_wanted).has_value());
    EXPECT_FALSE(coder.rebuilder(std::vector<int>{1, 2, 5}, all_wanted).has_value());
    EXPECT_FALSE(coder.rebuilder(std::vector<int>{1, 2, 3}, std::vector<int>{-1}).has_value());
    EXPECT_TRUE(coder.rebuilder(std::vector<int>{1, 2, 3}, all_wanted).has_value());
}

}  // namespace
}  // namespace sundrel
