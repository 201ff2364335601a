// Throughput of the image cipher against bare DES-ECB from the library on one core: the
// framing should cost next to nothing per byte, and the two-thread runs should come
// close to twice the one-core rate on a machine with two free cores.
#include <benchmark/benchmark.h>
#include <nettle/des.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>

#include "engine/cipher/des_ecb.h"
#include "engine/cipher/image_cipher.h"
#include "engine/cipher/image_decipherer.h"
#include "tests/support/oracles/image_cipher_oracle.h"

namespace {

// 16 shifted left by 20 is 16,777,216 bytes, which is a whole number of 8-byte DES blocks.
constexpr std::size_t image_size = std::size_t{16} << 20;

// Built once on first use from a fixed-seed Mersenne Twister, so every run and every benchmark
// ciphers the same bytes.
const sundrel::ByteBuffer& image() {
    static const sundrel::ByteBuffer bytes = [] {
        std::mt19937 gen(1);
        sundrel::ByteBuffer b(image_size);
        for (auto& x : b) {
            // Only the low byte of each 32-bit draw is kept.
            x = static_cast<std::uint8_t>(gen());
        }
        return b;
    }();
    return bytes;
}

void raw_des_ecb(benchmark::State& state) {
    // The same key the image cipher derives from image_password, so the bare and framed runs
    // encrypt under one key.
    const auto key = sundrel::cipher_key_of(sundrel::image_password);
    des_ctx ctx{};
    static_cast<void>(des_set_key(&ctx, key.data()));
    sundrel::ByteBuffer out(image_size);
    // ClobberMemory after each pass makes the writes to out count as observed, so the encryption
    // is not optimised away.
    for (auto _ : state) {
        des_encrypt(&ctx, image_size, out.data(), image().data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Each iteration counts the full image, so the reported rate is image_size times iterations
    // over real time.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image_size));
}

void encrypt_image(benchmark::State& state) {
    for (auto _ : state) {
        auto out = sundrel::encrypt_image(image(), sundrel::image_password);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image_size));
}

void decrypt_image(benchmark::State& state) {
    // Enciphered once before the loop, so only deciphering is timed.
    const auto enciphered = sundrel::encrypt_image(image(), sundrel::image_password);
    for (auto _ : state) {
        auto out = sundrel::decrypt_image(enciphered, sundrel::image_password);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image_size));
}

// The same bytes as raw_des_ecb, shared between two threads.
void des_ecb_two_threads(benchmark::State& state) {
    // Built before the loop, so key setup stays outside the timed passes.
    const sundrel::DesEcb des(sundrel::cipher_key_of(sundrel::image_password));
    sundrel::ByteBuffer out(image_size);
    for (auto _ : state) {
        des.encrypt(image(), out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image_size));
}

// A merge's deciphering, fed in blocks of the given size and deciphered in place.
void decipher_streamed(benchmark::State& state) {
    // state.range(0) is the block size given by Arg, 8 MiB in the registration below.
    const auto chunk = static_cast<std::size_t>(state.range(0));
    const auto enciphered = sundrel::encrypt_image(image(), sundrel::image_password);
    sundrel::ByteBuffer block(chunk);
    for (auto _ : state) {
        // A fresh decipherer each pass, told the enciphered total length, so every pass starts
        // again at the image's first byte.
        sundrel::ImageDecipherer decipherer(sundrel::image_password,
                                            static_cast<std::int64_t>(enciphered.size()));
        for (std::size_t at = 0; at < enciphered.size(); at += chunk) {
            // When the enciphered length is not a multiple of chunk, min shortens the final block
            // to what is left, so the copy stays inside block.
            const std::size_t length = std::min(chunk, enciphered.size() - at);
            // The bytes are copied into the reusable block first because feed_in_place overwrites
            // its input, which would otherwise spoil enciphered for the next pass.
            std::copy_n(enciphered.begin() + static_cast<std::ptrdiff_t>(at), length,
                        block.begin());
            const bool fed = decipherer.feed_in_place(std::span(block).first(length),
                                                      [](std::span<const std::uint8_t> plain) {
                                                          benchmark::DoNotOptimize(plain.data());
                                                      });
            // A refused block ends the benchmark with an error instead of reporting a rate.
            if (!fed) {
                state.SkipWithError("image refused");
                return;
            }
        }
    }
    // Counted as plain image bytes, not enciphered ones, so the rates line up with the other
    // benchmarks.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image_size));
}

// The streamed form as a split would drive it: one piece-sized block range at a time.
void encipher_streamed(benchmark::State& state) {
    const auto chunk = static_cast<std::int64_t>(state.range(0));
    // Built once; only the per-piece work below is timed.
    const sundrel::ImageEncipherer encipherer(sundrel::image_password,
                                              static_cast<std::int64_t>(image_size));
    sundrel::ByteBuffer out(static_cast<std::size_t>(chunk));
    for (auto _ : state) {
        // Walks the enciphered output in piece-sized steps. frame_source_range gives the
        // plain-image bytes each output range needs, and encipher turns them into that piece.
        for (std::int64_t offset = 0; offset < encipherer.enciphered_length(); offset += chunk) {
            const std::int64_t length = std::min(chunk, encipherer.enciphered_length() - offset);
            const auto range = encipherer.frame_source_range(offset, length);
            // range is in plain-image coordinates, so the window can differ from offset and length
            // in the output.
            const auto window = std::span(image()).subspan(static_cast<std::size_t>(range.offset),
                                                           static_cast<std::size_t>(range.length));
            // Only the first length bytes of out are used, which matters for a short final piece.
            const std::span<std::uint8_t> piece(out.data(), static_cast<std::size_t>(length));
            if (!encipherer.encipher(offset, window, piece)) {
                state.SkipWithError("range refused");
                return;
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image_size));
}

}  // namespace

BENCHMARK(raw_des_ecb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(des_ecb_two_threads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(encrypt_image)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(decrypt_image)->Unit(benchmark::kMillisecond)->UseRealTime();
// Two piece sizes: 1 << 20 is 1,048,576 bytes and 8 << 20 is 8,388,608.
BENCHMARK(encipher_streamed)
    ->Arg(1 << 20)
    ->Arg(8 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(decipher_streamed)->Arg(8 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
