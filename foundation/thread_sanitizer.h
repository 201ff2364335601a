#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// ThreadSanitizer sees only code built with it. A library built without it (the hashes,
// ciphers and coders we call) reads and writes our buffers unseen, so a buffer handed to
// another thread too early would go unnoticed; their callers announce those accesses.
#if defined(__SANITIZE_THREAD__)
#define SUNDREL_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SUNDREL_THREAD_SANITIZER 1
#endif
#endif

#if defined(SUNDREL_THREAD_SANITIZER)
extern "C" void __tsan_read_range(void* address, unsigned long size);
extern "C" void __tsan_write_range(void* address, unsigned long size);
#endif

namespace sundrel {

// A library is about to read `bytes`.
inline void announce_read([[maybe_unused]] std::span<const std::uint8_t> bytes) {
#if defined(SUNDREL_THREAD_SANITIZER)
    __tsan_read_range(const_cast<std::uint8_t*>(bytes.data()), bytes.size());
#endif
}

// A library is about to write `bytes`.
inline void announce_write([[maybe_unused]] std::span<std::uint8_t> bytes) {
#if defined(SUNDREL_THREAD_SANITIZER)
    __tsan_write_range(bytes.data(), bytes.size());
#endif
}

}  // namespace sundrel
