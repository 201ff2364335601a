/*
 * Tests BlockReader, which reads a stretch of an InputFile in blocks of a set size and hands each
 * block, writable, to a consumer that may change it in place. An in-memory InputFile is used, and
 * it can be set to fail reads past a point. The tests check that the blocks cover the stretch in
 * order using at most two buffers, and that a change made to one block survives reading the next.
 * They also check that a false return from the consumer, or a failed or out-of-range read, ends
 * the run with the matching Result.
 */
#include "engine/block_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <vector>

namespace sundrel {
namespace {

// A file in memory whose reads fail from `failing_from` on.
class MemoryFile : public InputFile {
  public:
    explicit MemoryFile(ByteBuffer bytes) : bytes_(std::move(bytes)) {}
    std::int64_t size() const override { return static_cast<std::int64_t>(bytes_.size()); }
    std::uint32_t permissions() const override { return 0644; }
    // A read succeeds only if the whole span lies in the data and ends at or before failing_from,
    // so a read that merely runs past it fails too.
    bool read_at(std::int64_t offset, std::span<std::uint8_t> out) override {
        const auto end = offset + static_cast<std::int64_t>(out.size());
        if (offset < 0 || end > size() || end > failing_from) {
            return false;
        }
        std::memcpy(out.data(), bytes_.data() + offset, out.size());
        return true;
    }
    // INT64_MAX means no read fails.
    std::int64_t failing_from = INT64_MAX;

  private:
    ByteBuffer bytes_;
};

ByteBuffer random_bytes(std::size_t n) {
    // Seeded by n, so equal sizes give equal bytes.
    std::mt19937 gen(static_cast<unsigned>(n));
    ByteBuffer bytes(n);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(gen());
    }
    return bytes;
}

// The blocks cover the stretch in order, in two buffers only, and reading a block leaves
// the one before it as the consumer left it.
TEST(BlockReader, HandsOnTheStretchInBlocksOfTwoBuffers) {
    const ByteBuffer data = random_bytes(1000);
    MemoryFile file(data);
    struct Case {
        std::int64_t offset, length;
        std::size_t block;
    };
    // The cases include a block larger than the stretch, a block of 1 byte, a stretch of length 0,
    // and a single byte at 999.
    const Case cases[] = {{0, 1000, 64}, {0, 1000, 1000}, {0, 1000, 4096}, {3, 997, 100},
                          {10, 990, 1},  {500, 0, 64},    {999, 1, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.length) + " in " +
                     std::to_string(c.block));
        BlockReader reader(c.block);
        ByteBuffer seen;
        std::set<const std::uint8_t*> buffers;
        std::span<std::uint8_t> before;
        ByteBuffer before_as_left;
        const auto result = reader.read(file, c.offset, c.length, [&](std::span<std::uint8_t> b) {
            // The previous block must still hold exactly what the consumer left in it; reading
            // this block must not have overwritten it.
            EXPECT_TRUE(std::equal(before.begin(), before.end(), before_as_left.begin(),
                                   before_as_left.end()));
            // Every block is full size except the last, which holds what remains: 3 + 997 in
            // blocks of 100 ends with a 97-byte block.
            EXPECT_TRUE(b.size() == c.block || seen.size() + b.size() == std::size_t(c.length));
            seen.insert(seen.end(), b.begin(), b.end());
            buffers.insert(b.data());
            // Overwrites each block, as an in-place decipher would, so the next call can see
            // whether the reader disturbed it.
            std::fill(b.begin(), b.end(), std::uint8_t{0xee});  // as an in-place decipher
            before = b;
            before_as_left.assign(b.begin(), b.end());
            return true;
        });
        EXPECT_EQ(result, BlockReader::Result::done);
        EXPECT_EQ(seen, ByteBuffer(data.begin() + c.offset, data.begin() + c.offset + c.length));
        EXPECT_LE(buffers.size(), 2u);
    }
}

TEST(BlockReader, StopsAtAFailedReadOrWhenTheConsumerSays) {
    MemoryFile file(random_bytes(1000));
    BlockReader reader(100);
    int calls = 0;
    // Returns true twice and false on the third call, so the read stops after exactly three calls.
    const auto count = [&](std::span<std::uint8_t>) { return ++calls < 3; };
    EXPECT_EQ(reader.read(file, 0, 1000, count), BlockReader::Result::stopped);
    EXPECT_EQ(calls, 3);

    // Reads ending past 450 fail: the blocks at 0, 100, 200 and 300 succeed and the one at 400
    // fails, so the consumer is called four times.
    file.failing_from = 450;
    calls = 0;
    const auto all = [&](std::span<std::uint8_t>) { return ++calls > 0; };
    EXPECT_EQ(reader.read(file, 0, 1000, all), BlockReader::Result::read_failed);
    EXPECT_EQ(calls, 4);
    // Each of these also ends in read_failed: a length past the end of the file, a negative offset
    // and a negative length.
    EXPECT_EQ(reader.read(file, 0, 1001, all), BlockReader::Result::read_failed);
    EXPECT_EQ(reader.read(file, -1, 10, all), BlockReader::Result::read_failed);
    EXPECT_EQ(reader.read(file, 0, -1, all), BlockReader::Result::read_failed);
}

}  // namespace
}  // namespace sundrel
