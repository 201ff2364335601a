/*
 * Wraps an XXH3 streaming state from libxxhash behind a pointer to a private State whose
 * destructor frees it, so moves just pass the pointer along. update feeds non-empty spans, first
 * announcing the read to the thread-sanitizer helper; finish_hex takes the 128-bit digest, resets
 * the state for the next use and renders the canonical bytes as hex.
 */
#include "engine/base/xxh128.h"

#include <xxhash.h>

#include <new>

#include "foundation/hex_text.h"
#include "foundation/thread_sanitizer.h"

namespace sundrel {

struct Xxh128::State {
    XXH3_state_t* state = nullptr;
    ~State() { XXH3_freeState(state); }
};

Xxh128::Xxh128() : state_(std::make_unique<State>()) {
    state_->state = XXH3_createState();
    if (state_->state == nullptr) {
        throw std::bad_alloc();
    }
    // A newly created state must be reset before the first update.
    XXH3_128bits_reset(state_->state);
}

Xxh128::~Xxh128() = default;
Xxh128::Xxh128(Xxh128&&) noexcept = default;
Xxh128& Xxh128::operator=(Xxh128&&) noexcept = default;

void Xxh128::update(std::span<const std::uint8_t> bytes) {
    // Empty spans are skipped, so an empty span's data pointer never reaches the library.
    if (!bytes.empty()) {
        announce_read(bytes);
        XXH3_128bits_update(state_->state, bytes.data(), bytes.size());
    }
}

std::string Xxh128::finish_hex() {
    // The canonical form is big-endian, high half first: the digits xxh128sum prints.
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(state_->state));
    XXH3_128bits_reset(state_->state);
    return hex_text(std::span<const std::uint8_t>(canonical.digest, sizeof canonical.digest));
}

std::string xxh128_hex(std::span<const std::uint8_t> bytes) {
    Xxh128 hasher;
    hasher.update(bytes);
    return hasher.finish_hex();
}

}  // namespace sundrel
