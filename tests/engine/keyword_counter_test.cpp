#include "engine/stream/keyword_counter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "engine/base/file_error.h"
#include "engine/base/progress.h"
#include "engine/stream/keyword_scanner.h"
#include "foundation/byte_buffer.h"

namespace sundrel {
namespace {

// A file in memory, read from both counting threads at once; reads at or past
// `fail_from` fail with EIO.
class MemoryFile : public InputFile {
  public:
    explicit MemoryFile(ByteBuffer bytes, std::int64_t fail_from = -1)
        : bytes_(std::move(bytes)), fail_from_(fail_from) {}
    std::int64_t size() const override { return static_cast<std::int64_t>(bytes_.size()); }
    std::uint32_t permissions() const override { return 0600; }
    bool read_at(std::int64_t offset, std::span<std::uint8_t> out) override {
        if (fail_from_ >= 0 && offset + static_cast<std::int64_t>(out.size()) > fail_from_) {
            note_file_error(std::error_code(EIO, std::generic_category()));
            return false;
        }
        std::memcpy(out.data(), bytes_.data() + offset, out.size());
        read_ += static_cast<std::int64_t>(out.size());
        return true;
    }
    // Bytes read so far, by both readers.
    std::int64_t bytes_read() const { return read_; }

  private:
    ByteBuffer bytes_;
    std::int64_t fail_from_;
    std::atomic<std::int64_t> read_{0};
};

ByteBuffer bytes_of(const std::string& text) {
    return ByteBuffer(text.begin(), text.end());
}

// The parts a search of the whole image in one piece gives.
std::int64_t parts_in_one_piece(const ByteBuffer& image, const ByteBuffer& keyword) {
    KeywordScanner scanner(keyword);
    const auto matches = scanner.feed(image);
    return static_cast<std::int64_t>(parts_from_matches(matches,
                                                        static_cast<std::int64_t>(keyword.size()),
                                                        static_cast<std::int64_t>(image.size()))
                                         .size());
}

// Small blocks and an early second reader: a file of a few KiB crosses the blocks and
// the middle as a large one does.
constexpr KeywordCountShape shape{4096, 16 << 10};
constexpr std::int64_t large = (64 << 10) + 123;  // read by two readers
constexpr std::int64_t middle = large / 2;

// Text that holds no keyword of the table, with `keyword` put at each of `starts`.
ByteBuffer text_with(std::int64_t size, const std::string& keyword,
                     std::initializer_list<std::int64_t> starts) {
    ByteBuffer text(static_cast<std::size_t>(size), 'x');
    for (const std::int64_t start : starts) {
        std::memcpy(text.data() + start, keyword.data(), keyword.size());
    }
    return text;
}

// `run` bytes of `fill` from `from` on, in text that holds no keyword of the table.
ByteBuffer run_of(std::int64_t size, char fill, std::int64_t from, std::int64_t run) {
    ByteBuffer text(static_cast<std::size_t>(size), 'x');
    std::memset(text.data() + from, fill, static_cast<std::size_t>(run));
    return text;
}

// The keyword every `step` bytes.
ByteBuffer every(std::int64_t size, const std::string& keyword, std::int64_t step) {
    ByteBuffer text(static_cast<std::size_t>(size), 'x');
    for (std::int64_t at = 0; at + static_cast<std::int64_t>(keyword.size()) <= size; at += step) {
        std::memcpy(text.data() + at, keyword.data(), keyword.size());
    }
    return text;
}

// Both readers together count what one search of the whole file counts, wherever the
// occurrences lie against the middle, however the keyword overlaps itself.
TEST(KeywordCounter, CountsWhatOneSearchOfTheWholeFileCounts) {
    const std::string cut = "=== cut ===";  // overlaps itself in "==="
    const auto k = static_cast<std::int64_t>(cut.size());
    // Bytes read twice at most: the worker's count is taken where the two meet, so this
    // thread stops near the middle (-1: it may read on to the end).
    constexpr std::int64_t seam = 2 * 4096;
    struct Case {
        const char* name;
        std::string keyword;
        std::function<ByteBuffer()> text;
        std::int64_t read_twice_at_most = seam;
    };
    const Case cases[] = {
        {"no occurrence", cut, [] { return text_with(large, "", {}); }},
        {"a small file, one reader", cut,
         [&] {
             return text_with(1000, cut, {10, 500});
         },
         0},
        {"just large enough for two", cut,
         [&] { return text_with(16 << 10, cut, {(8 << 10) - 4}); }},
        {"across the middle", cut,
         [&] {
             return text_with(large, cut, {5, middle - 3});
         }},
        {"just at the middle", cut, [&] { return text_with(large, cut, {middle}); }},
        {"ending at the middle", cut, [&] { return text_with(large, cut, {middle - k}); }},
        {"only in the second half", cut,
         [&] {
             return text_with(large, cut, {middle + 9, large - 100});
         }},
        {"at both ends", cut,
         [&] {
             return text_with(large, cut, {0, large - k});
         }},
        {"overlapping across the middle", cut,
         [&] {
             return text_with(large, cut, {middle - 8, middle, middle + 8});
         }},
        {"more than the worker keeps", cut, [&] { return every(large, cut, 100); }},
        {"one byte, dense", "a", [] { return every(large, "a", 3); }},
        // Both chains keep one byte apart along the run, then meet behind it.
        {"a run across the middle that ends", "aa",
         [] { return run_of(large, 'a', middle - 1001, 5000); }, 4000 + seam},
        // ... and never meet: this thread reads on to the end.
        {"a run across the middle to the end", "aa",
         [] { return run_of(large, 'a', middle - 1001, large - middle + 1001); }, -1},
        {"a run that is all of it", "aaa", [] { return run_of(large, 'a', 0, large); }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ByteBuffer image = c.text();
        const ByteBuffer keyword = bytes_of(c.keyword);
        MemoryFile file(image);
        CancelToken cancel;
        ProgressMeter meter(nullptr, &cancel);
        const auto counted = count_keyword_parts_of(file, keyword, meter, shape);
        ASSERT_TRUE(counted.has_value());
        EXPECT_EQ(*counted, parts_in_one_piece(image, keyword));
        if (c.read_twice_at_most >= 0) {
            EXPECT_LE(file.bytes_read(), file.size() + c.read_twice_at_most);
        }
    }
}

// A read that fails in either half ends the count with its reason, on this thread; a
// cancel ends it with nothing.
TEST(KeywordCounter, AFailedReadOrACancelEndsIt) {
    const ByteBuffer keyword = bytes_of("=== cut ===");
    for (const std::int64_t fail_from : {std::int64_t{1000}, middle + 1000}) {
        SCOPED_TRACE(fail_from);
        MemoryFile file(text_with(large, "", {}), fail_from);
        CancelToken cancel;
        ProgressMeter meter(nullptr, &cancel);
        clear_file_error();
        EXPECT_EQ(count_keyword_parts_of(file, keyword, meter, shape),
                  std::optional<std::int64_t>(-1));
        EXPECT_EQ(take_file_error(), std::error_code(EIO, std::generic_category()));
    }
    MemoryFile file(text_with(large, "", {}));
    CancelToken cancel;
    cancel.cancel();
    ProgressMeter meter(nullptr, &cancel);
    EXPECT_EQ(count_keyword_parts_of(file, keyword, meter, shape), std::nullopt);
}

// The meter ends at the file's size: each byte counted once, though both read the seam.
TEST(KeywordCounter, CountsEachByteOnceOnTheMeter) {
    struct Seen : ProgressObserver {
        std::int64_t done = 0;
        void report(const ProgressReport& report) override { done = report.done; }
    } seen;
    MemoryFile file(text_with(large, "=== cut ===", {middle - 3}));
    CancelToken cancel;
    ProgressMeter meter(&seen, &cancel);
    meter.set_total(large);
    ASSERT_TRUE(count_keyword_parts_of(file, bytes_of("=== cut ==="), meter, shape).has_value());
    EXPECT_EQ(seen.done, large);
}

}  // namespace
}  // namespace sundrel
