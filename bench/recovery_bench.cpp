// Throughput of the recovery coder with 10 pieces and 2 recovery pieces, in the stripe
// size the file code uses: encoding as a split would, and rebuilding two lost pieces
// as a merge would. Each iteration covers 1 GiB of piece data.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/recovery/recovery_coder.h"
#include "engine/recovery/recovery_stripes.h"

namespace {

constexpr int data_count = 10;
constexpr int recovery_count = 2;
// 2^30 bytes of data per iteration. Each of the 10 data pieces then holds covered / 10 =
// 107,374,182 bytes, since the integer division drops the remainder.
constexpr std::int64_t covered = std::int64_t{1} << 30;

struct Stripes {
    // The stripe size recovery_stripe_size picks for 12 fragments of that piece length, the same
    // call the file code would make.
    std::size_t stripe = static_cast<std::size_t>(
        sundrel::recovery_stripe_size(data_count + recovery_count, covered / data_count));
    std::vector<std::vector<std::uint8_t>> fragments;

    Stripes() {
        std::mt19937 gen(1);
        // All 12 fragments get random bytes, including the two recovery ones that encode
        // overwrites.
        fragments.assign(data_count + recovery_count, std::vector<std::uint8_t>(stripe));
        for (auto& fragment : fragments) {
            for (auto& byte : fragment) {
                byte = static_cast<std::uint8_t>(gen());
            }
        }
    }
    // Ceiling division, so that stripe × 10 × the returned count reaches covered. A last partial
    // stripe counts as a whole one.
    std::int64_t stripes_per_iteration() const {
        const auto per_stripe = static_cast<std::int64_t>(stripe) * data_count;
        return (covered + per_stripe - 1) / per_stripe;
    }
};

void encode_ten_two(benchmark::State& state) {
    Stripes s;
    const sundrel::RecoveryCoder coder(data_count, recovery_count);
    std::vector<const std::uint8_t*> data;
    std::vector<std::uint8_t*> recovery;
    // Fragments 0 to 9 are the coder's inputs; 10 and 11 receive the recovery bytes.
    for (int i = 0; i < data_count + recovery_count; ++i) {
        auto* place = s.fragments[static_cast<std::size_t>(i)].data();
        if (i < data_count) {
            data.push_back(place);
        } else {
            recovery.push_back(place);
        }
    }
    for (auto _ : state) {
        for (std::int64_t n = 0; n < s.stripes_per_iteration(); ++n) {
            coder.encode(data, recovery, s.stripe);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * s.stripes_per_iteration() *
                            static_cast<std::int64_t>(s.stripe) * data_count);
}

void rebuild_two_of_ten(benchmark::State& state) {
    Stripes s;
    const sundrel::RecoveryCoder coder(data_count, recovery_count);
    // Pieces 3 and 7 are the lost ones. The other eight data pieces and both recovery pieces make
    // the ten sources a 10-of-12 code needs.
    const std::vector<int> sources = {0, 1, 2, 4, 5, 6, 8, 9, 10, 11};
    const std::vector<int> wanted = {3, 7};
    // The rebuild plan is made once before the loop, so only the per-stripe rebuild is timed.
    const auto plan = coder.rebuilder(sources, wanted);
    std::vector<const std::uint8_t*> in;
    for (int i : sources) {
        in.push_back(s.fragments[static_cast<std::size_t>(i)].data());
    }
    // The rebuilt bytes go back over fragments 3 and 7, in the order wanted lists them.
    std::vector<std::uint8_t*> out = {s.fragments[3].data(), s.fragments[7].data()};
    for (auto _ : state) {
        for (std::int64_t n = 0; n < s.stripes_per_iteration(); ++n) {
            plan->rebuild(in, out, s.stripe);
        }
        benchmark::ClobberMemory();
    }
    // Counts the data the stripes cover, 10 fragments per stripe, not just the two rebuilt ones,
    // so the rate matches encode_ten_two's.
    state.SetBytesProcessed(state.iterations() * s.stripes_per_iteration() *
                            static_cast<std::int64_t>(s.stripe) * data_count);
}

}  // namespace

BENCHMARK(encode_ten_two)->Unit(benchmark::kMillisecond);
BENCHMARK(rebuild_two_of_ten)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
