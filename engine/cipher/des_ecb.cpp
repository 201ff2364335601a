/*
 * Holds nettle's DES key schedule behind a private struct so the header needs no nettle include.
 * encrypt and decrypt split the span through in_two_halves on 8-byte boundaries and run nettle on
 * each part, telling the thread-sanitizer helper which bytes each part reads and writes. The
 * schedule is only read during these calls, so both parts share it.
 */
#include "engine/cipher/des_ecb.h"

#include <nettle/des.h>

#include <cassert>

#include "engine/cipher/parallel_blocks.h"
#include "foundation/thread_sanitizer.h"

namespace sundrel {

struct DesEcb::Schedule {
    des_ctx context{};
};

DesEcb::DesEcb(const std::array<std::uint8_t, 8>& key) : schedule_(std::make_unique<Schedule>()) {
    // nettle computes the full schedule for a weak key and only reports the weakness.
    static_cast<void>(des_set_key(&schedule_->context, key.data()));
}

DesEcb::~DesEcb() = default;
DesEcb::DesEcb(DesEcb&&) noexcept = default;
DesEcb& DesEcb::operator=(DesEcb&&) noexcept = default;

void DesEcb::encrypt(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) const {
    assert(in.size() == out.size() && in.size() % DES_BLOCK_SIZE == 0);
    const des_ctx* context = &schedule_->context;
    // Each part arrives as an offset and a length in whole 8-byte blocks, applied alike to both
    // spans.
    in_two_halves(in.size(), DES_BLOCK_SIZE, [&](std::size_t offset, std::size_t length) {
        announce_read(in.subspan(offset, length));
        announce_write(out.subspan(offset, length));
        // nettle takes the destination before the source.
        des_encrypt(context, length, out.data() + offset, in.data() + offset);
    });
}

void DesEcb::decrypt(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) const {
    assert(in.size() == out.size() && in.size() % DES_BLOCK_SIZE == 0);
    const des_ctx* context = &schedule_->context;
    in_two_halves(in.size(), DES_BLOCK_SIZE, [&](std::size_t offset, std::size_t length) {
        announce_read(in.subspan(offset, length));
        announce_write(out.subspan(offset, length));
        des_decrypt(context, length, out.data() + offset, in.data() + offset);
    });
}

}  // namespace sundrel
