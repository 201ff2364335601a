/*
 * Wraps zlib's CRC-32 as a Digest: the value starts at zlib's initial CRC, update folds bytes in,
 * and finish_hex prints it and starts over.
 */
#include "engine/base/crc32_digest.h"

#include <zlib.h>

#include <cstdio>

namespace sundrel {
namespace {

class Crc32Digest : public Digest {
  public:
    void update(std::span<const std::uint8_t> bytes) override {
        if (!bytes.empty()) {
            value_ = crc32_z(value_, bytes.data(), bytes.size());
        }
    }
    std::string finish_hex() override {
        char text[9];
        // The mask keeps the low 32 bits, as unsigned long may be wider.
        std::snprintf(text, sizeof text, "%08lx", value_ & 0xffffffffUL);
        value_ = crc32_z(0L, Z_NULL, 0);
        return text;
    }

  private:
    unsigned long value_ = crc32_z(0L, Z_NULL, 0);
};

}  // namespace

std::unique_ptr<Digest> make_crc32_digest() {
    return std::make_unique<Crc32Digest>();
}

}  // namespace sundrel
