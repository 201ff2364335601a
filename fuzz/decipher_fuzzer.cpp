// Decipher: any bytes are deciphered or refused the same way by both forms, and any
// plain image enciphers (whole or block range by block range) to what deciphers back.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/cipher/image_cipher.h"
#include "tests/support/oracles/image_cipher_oracle.h"

namespace {

using sundrel::ByteBuffer;

// Aborting makes the fuzzer report a broken property as a crash.
void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void decipher_both_ways(const ByteBuffer& bytes) {
    using namespace sundrel;
    // The copying form and the in-place form get the same bytes, the in-place one working on a
    // copy.
    const ByteBuffer plain = decrypt_image(bytes, image_password);
    ByteBuffer copy = bytes;
    const DecipheredView view = decrypt_image_in_place(copy, image_password);
    // A refused input must give an empty result from the copying form and leave the copy byte for
    // byte as given.
    if (!view.valid) {
        require(plain.empty());
        require(copy == bytes);
        return;
    }
    require(ByteBuffer(view.plain.begin(), view.plain.end()) == plain);
    // The view must lie inside the copy's own storage. An empty view is not checked, as its
    // pointer may be anything.
    require(view.plain.empty() ||
            (view.plain.data() >= copy.data() &&
             view.plain.data() + view.plain.size() <= copy.data() + copy.size()));
}

void encipher_and_back(const ByteBuffer& plain, std::size_t block_count) {
    using namespace sundrel;
    const ByteBuffer enciphered = encrypt_image(plain, image_password);
    // An empty plain image enciphers to nothing and is not streamed.
    if (plain.empty()) {
        require(enciphered.empty());
        return;
    }
    // The length must be what enciphered_length predicts for the plain size.
    require(static_cast<std::int64_t>(enciphered.size()) ==
            enciphered_length(static_cast<std::int64_t>(plain.size())));
    require(decrypt_image(enciphered, image_password) == plain);

    // The streamed form gives the same bytes, in ranges of any whole number of blocks.
    const ImageEncipherer streamed(image_password, static_cast<std::int64_t>(plain.size()));
    require(streamed.enciphered_length() == static_cast<std::int64_t>(enciphered.size()));
    // block_count is 1 to 64, so ranges are 8 to 512 bytes: 3 blocks give 24 bytes.
    const auto chunk = static_cast<std::int64_t>(8 * block_count);
    for (std::int64_t offset = 0; offset < streamed.enciphered_length(); offset += chunk) {
        // The last range may be shorter: an enciphered length of 40 with 24-byte chunks gives
        // ranges at 0 and at 24, the second 16 bytes long.
        const std::int64_t length = std::min(chunk, streamed.enciphered_length() - offset);
        const auto range = streamed.frame_source_range(offset, length);
        // The plain bytes a range needs must lie within the plain image, or the subspan below
        // would run outside it.
        require(range.offset >= 0 && range.length >= 0 &&
                range.offset + range.length <= static_cast<std::int64_t>(plain.size()));
        ByteBuffer out(static_cast<std::size_t>(length));
        require(streamed.encipher(
            offset,
            std::span<const std::uint8_t>(plain).subspan(static_cast<std::size_t>(range.offset),
                                                         static_cast<std::size_t>(range.length)),
            out));
        // Each range must equal the same slice of the whole enciphered image.
        require(std::equal(out.begin(), out.end(),
                           enciphered.begin() + static_cast<std::ptrdiff_t>(offset)));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // The input picks the property, then the block count, and the remaining bytes are the image.
    const bool encipher = input.ConsumeBool();
    const auto block_count = input.ConsumeIntegralInRange<std::size_t>(1, 64);
    const ByteBuffer bytes = input.ConsumeRemainingBytes<std::uint8_t>();
    if (encipher) {
        encipher_and_back(bytes, block_count);
    } else {
        decipher_both_ways(bytes);
    }
    return 0;
}
