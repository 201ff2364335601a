#include "engine/base/hash_worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/sha256.h"
#include "engine/base/xxh128.h"
#include "foundation/byte_buffer.h"
#include "tests/support/random_buffer.h"

namespace sundrel {
namespace {

using testing::random_buffer;

// The digests of each piece of `piece_size` bytes (XXH3-128) and of the whole data
// (SHA-256), one thread.
std::vector<std::string> digests_here(const ByteBuffer& data, std::size_t piece_size) {
    std::vector<std::string> digests;
    for (std::size_t at = 0; at < data.size(); at += piece_size) {
        const std::size_t length = std::min(piece_size, data.size() - at);
        digests.push_back(xxh128_hex(std::span(data).subspan(at, length)));
    }
    digests.push_back(sha256_hex(data));
    return digests;
}

// A copy as a split makes it: blocks of random sizes read into two buffers in turn, each
// hashed into the whole-file and the current piece's hasher while the next is read; a
// piece's digest is taken once its last block is hashed.
TEST(HashWorker, DoubleBufferedHashingEqualsOneThread) {
    std::mt19937 gen(11);
    for (int round = 0; round < 30; ++round) {
        const ByteBuffer data = random_buffer(gen() % 300000, static_cast<unsigned>(round));
        const std::size_t piece_size = 1 + gen() % 100000;
        const std::size_t largest_block = 1 + gen() % 70000;

        HashWorker worker;
        Sha256 whole;
        Xxh128 piece;
        std::vector<std::string> digests;
        std::array<ByteBuffer, 2> buffers;
        std::size_t turn = 0;
        std::size_t piece_left = piece_size;
        for (std::size_t at = 0; at < data.size();) {
            const std::size_t length =
                std::min({1 + gen() % largest_block, data.size() - at, piece_left});
            // Reading the next block overlaps the hashing of the one before.
            ByteBuffer& buffer = buffers[turn++ % 2];
            buffer.assign(data.begin() + static_cast<std::ptrdiff_t>(at),
                          data.begin() + static_cast<std::ptrdiff_t>(at + length));
            worker.wait();
            worker.submit(buffer, {&whole, &piece});
            at += length;
            piece_left -= length;
            if (piece_left == 0 || at == data.size()) {
                worker.wait();
                digests.push_back(piece.finish_hex());
                piece_left = piece_size;
            }
        }
        worker.wait();
        digests.push_back(whole.finish_hex());
        ASSERT_EQ(digests, digests_here(data, piece_size)) << "round " << round;
    }
}

// Many submissions queued at once are hashed in the order given.
TEST(HashWorker, KeepsTheOrderOfSubmissions) {
    const ByteBuffer data = random_buffer(1 << 20, 3);
    HashWorker worker;
    Sha256 hasher;
    for (std::size_t at = 0; at < data.size(); at += 1000) {
        worker.submit(std::span(data).subspan(at, std::min<std::size_t>(1000, data.size() - at)),
                      {&hasher});
    }
    worker.wait();
    EXPECT_EQ(hasher.finish_hex(), sha256_hex(data));
}

// A digest that counts its updates and takes its time, so that work stays queued.
class SlowCount final : public Digest {
  public:
    void update(std::span<const std::uint8_t>) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ++updates;
    }
    std::string finish_hex() override { return std::to_string(updates.load()); }
    // Read while later work runs.
    std::atomic<int> updates = 0;
};

// What a split relies on to refill one buffer while the other's bytes are hashed: a
// ticket's work, and all before it, is done once wait_for() returns; the worker is idle
// only when everything is.
TEST(HashWorker, WaitsForATicketAndTellsWhenIdle) {
    const ByteBuffer data = random_buffer(100, 5);
    HashWorker worker;
    SlowCount count;
    EXPECT_TRUE(worker.idle());
    worker.wait_for(0);  // nothing to wait for
    std::vector<std::uint64_t> tickets;
    for (int i = 0; i < 6; ++i) {
        tickets.push_back(worker.submit(data, {&count}));
    }
    EXPECT_TRUE(std::is_sorted(tickets.begin(), tickets.end()));
    EXPECT_FALSE(worker.idle());
    worker.wait_for(tickets[2]);
    EXPECT_GE(count.updates.load(), 3);
    worker.wait();
    EXPECT_TRUE(worker.idle());
    EXPECT_EQ(count.updates, 6);
}

TEST(HashWorker, WaitsForNothingAndEndsWithWorkQueued) {
    const ByteBuffer data = random_buffer(4 << 20, 4);
    Sha256 hasher;
    {
        HashWorker worker;
        worker.wait();
        for (int i = 0; i < 50; ++i) {
            worker.submit(data, {&hasher});
        }
    }  // ends without waiting for the queued work
    SUCCEED();
}

}  // namespace
}  // namespace sundrel
