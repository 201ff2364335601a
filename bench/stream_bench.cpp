// The streaming pieces a split or merge runs per block: the keyword search fed block by
// block against the whole-image search, and SHA-256 next to a copy (standing in for
// the read) on one thread against the same with the hashing on a worker thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <span>

#include "engine/base/hash_worker.h"
#include "engine/base/sha256.h"
#include "engine/stream/keyword_scanner.h"
#include "tests/support/oracles/byte_ops.h"

namespace {

// 64 MiB in 4 MiB blocks is exactly 16 blocks, so every subspan below is a full block.
constexpr std::size_t image_size = std::size_t{64} << 20;
constexpr std::size_t block_size = std::size_t{4} << 20;

const sundrel::ByteBuffer& image() {
    static const sundrel::ByteBuffer bytes = [] {
        std::mt19937_64 gen(1);
        sundrel::ByteBuffer b(image_size);
        // Fills 8 bytes per 64-bit draw; 64 MiB is a multiple of 8, so no tail is left unfilled.
        for (std::size_t i = 0; i + 8 <= b.size(); i += 8) {
            const std::uint64_t word = gen();
            std::memcpy(b.data() + i, &word, 8);
        }
        return b;
    }();
    return bytes;
}

// An 8-byte keyword that random bytes are unlikely to contain, so both searches spend their time
// scanning rather than recording matches.
const sundrel::ByteBuffer keyword{'K', 'E', 'Y', 'W', 'O', 'R', 'D', '!'};

void keyword_ranges_whole(benchmark::State& state) {
    for (auto _ : state) {
        auto parts = sundrel::keyword_ranges(image(), keyword);
        benchmark::DoNotOptimize(parts.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image_size));
}

void keyword_scanner_blocks(benchmark::State& state) {
    for (auto _ : state) {
        // A new scanner each pass. The callback only counts match offsets, so the time is mostly
        // the scan across 16 block boundaries.
        sundrel::KeywordScanner scanner(keyword);
        std::int64_t matches = 0;
        for (std::size_t at = 0; at < image_size; at += block_size) {
            scanner.feed(std::span(image()).subspan(at, block_size),
                         [&matches](std::int64_t) { ++matches; });
        }
        benchmark::DoNotOptimize(matches);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image_size));
}

void copy_then_hash(benchmark::State& state) {
    sundrel::ByteBuffer buffer(block_size);
    for (auto _ : state) {
        sundrel::Sha256 hasher;
        for (std::size_t at = 0; at < image_size; at += block_size) {
            // The copy stands for reading a block from disk; the hashing follows on the same
            // thread, so the two costs add up.
            std::memcpy(buffer.data(), image().data() + at, block_size);
            hasher.update(buffer);
        }
        benchmark::DoNotOptimize(hasher.finish_hex());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image_size));
}

void copy_while_hashing(benchmark::State& state) {
    std::array<sundrel::ByteBuffer, 2> buffers{sundrel::ByteBuffer(block_size),
                                               sundrel::ByteBuffer(block_size)};
    sundrel::HashWorker worker;
    for (auto _ : state) {
        sundrel::Sha256 hasher;
        std::size_t turn = 0;
        for (std::size_t at = 0; at < image_size; at += block_size) {
            // Two buffers alternate: the block is copied into one while the worker may still be
            // hashing the other.
            sundrel::ByteBuffer& buffer = buffers[turn++ % 2];
            std::memcpy(buffer.data(), image().data() + at, block_size);
            // Waiting after the copy lets the copy overlap the hashing of the previous block.
            // Waiting before submit keeps blocks reaching hasher in order and never reuses a
            // buffer still being read.
            worker.wait();
            worker.submit(buffer, {&hasher});
        }
        // The last block must be hashed before finish_hex reads the result.
        worker.wait();
        benchmark::DoNotOptimize(hasher.finish_hex());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image_size));
}

}  // namespace

BENCHMARK(keyword_ranges_whole)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(keyword_scanner_blocks)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(copy_then_hash)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(copy_while_hashing)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
