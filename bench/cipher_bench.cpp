// Throughput of the image cipher against bare DES-ECB from the library, on one core:
// the framing should cost next to nothing per byte.
#include <benchmark/benchmark.h>
#include <nettle/des.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>

#include "engine/image_cipher.h"

namespace {

constexpr std::size_t image_size = std::size_t{16} << 20;

const sundrel::ByteBuffer& image() {
    static const sundrel::ByteBuffer bytes = [] {
        std::mt19937 gen(1);
        sundrel::ByteBuffer b(image_size);
        for (auto& x : b) {
            x = static_cast<std::uint8_t>(gen());
        }
        return b;
    }();
    return bytes;
}

void raw_des_ecb(benchmark::State& state) {
    const auto key = sundrel::cipher_key_of(sundrel::image_password);
    des_ctx ctx{};
    static_cast<void>(des_set_key(&ctx, key.data()));
    sundrel::ByteBuffer out(image_size);
    for (auto _ : state) {
        des_encrypt(&ctx, image_size, out.data(), image().data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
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
    const auto enciphered = sundrel::encrypt_image(image(), sundrel::image_password);
    for (auto _ : state) {
        auto out = sundrel::decrypt_image(enciphered, sundrel::image_password);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image_size));
}

// The streamed form as a split would drive it: one piece-sized block range at a time.
void encipher_streamed(benchmark::State& state) {
    const auto chunk = static_cast<std::int64_t>(state.range(0));
    const sundrel::ImageEncipherer encipherer(sundrel::image_password,
                                              static_cast<std::int64_t>(image_size));
    sundrel::ByteBuffer out(static_cast<std::size_t>(chunk));
    for (auto _ : state) {
        for (std::int64_t offset = 0; offset < encipherer.enciphered_length(); offset += chunk) {
            const std::int64_t length = std::min(chunk, encipherer.enciphered_length() - offset);
            const auto range = encipherer.frame_source_range(offset, length);
            const auto window = std::span(image()).subspan(static_cast<std::size_t>(range.offset),
                                                           static_cast<std::size_t>(range.length));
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

BENCHMARK(raw_des_ecb)->Unit(benchmark::kMillisecond);
BENCHMARK(encrypt_image)->Unit(benchmark::kMillisecond);
BENCHMARK(decrypt_image)->Unit(benchmark::kMillisecond);
BENCHMARK(encipher_streamed)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
