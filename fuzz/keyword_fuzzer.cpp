// The keyword split: the parts are those a plain left-to-right search gives, and the
// parts with the keyword between them make up the data again.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <vector>

#include "engine/stream/keyword_cutter.h"
#include "engine/stream/keyword_scanner.h"
#include "tests/support/oracles/byte_ops.h"

namespace {

using sundrel::ByteBuffer;
using sundrel::ByteRange;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Leftmost occurrences, never overlapping, the keyword's bytes in no part, no empty
// part after an occurrence at the very end.
std::vector<ByteRange> reference_ranges(const ByteBuffer& data, const ByteBuffer& keyword) {
    std::vector<ByteRange> parts;
    const auto length = static_cast<std::int64_t>(data.size());
    if (data.empty()) {
        return parts;
    }
    if (keyword.empty()) {
        return {{0, length}};
    }
    const auto key_length = static_cast<std::int64_t>(keyword.size());
    std::int64_t start = 0;
    for (std::int64_t i = 0; i + key_length <= length;) {
        if (std::equal(keyword.begin(), keyword.end(), data.begin() + i)) {
            parts.push_back({start, i - start});
            i += key_length;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < length) {
        parts.push_back({start, length - start});
    }
    return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sundrel;
    FuzzedDataProvider input(data, size);
    const std::string keyword_text = input.ConsumeRandomLengthString(12);
    const ByteBuffer keyword(keyword_text.begin(), keyword_text.end());
    // Where a streamed scan would be handed its blocks: taken now so that inputs keep
    // their meaning when the streaming scanner is checked here too.
    std::vector<std::size_t> block_ends;
    for (int i = input.ConsumeIntegralInRange(0, 4); i > 0; --i) {
        block_ends.push_back(input.ConsumeIntegralInRange<std::size_t>(0, 4096));
    }
    std::sort(block_ends.begin(), block_ends.end());
    const ByteBuffer bytes = input.ConsumeRemainingBytes<std::uint8_t>();

    const std::vector<ByteRange> ranges = keyword_ranges(bytes, keyword);
    require(ranges == reference_ranges(bytes, keyword));

    // Parts and keywords in turn give the data back, less a keyword at the very end.
    ByteBuffer rebuilt;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        if (i > 0) {
            rebuilt.insert(rebuilt.end(), keyword.begin(), keyword.end());
        }
        const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(ranges[i].offset);
        rebuilt.insert(rebuilt.end(), first, first + static_cast<std::ptrdiff_t>(ranges[i].length));
    }
    const bool ends_in_keyword =
        !keyword.empty() && !ranges.empty() &&
        ranges.back().offset + ranges.back().length < static_cast<std::int64_t>(bytes.size());
    if (ends_in_keyword) {
        rebuilt.insert(rebuilt.end(), keyword.begin(), keyword.end());
    }
    require(rebuilt == bytes);

    const std::vector<ByteBuffer> copies = split_at_keyword(bytes, keyword);
    require(copies.size() == ranges.size());
    for (std::size_t i = 0; i < copies.size(); ++i) {
        require(static_cast<std::int64_t>(copies[i].size()) == ranges[i].length);
    }

    // The streaming forms, fed `bytes` in blocks ending at `block_ends` (clipped to the
    // data), must give exactly `ranges`: the scanner's matches, and the cutter's parts.
    sundrel::KeywordScanner scanner(keyword);
    // The receiver keeps the spans themselves, not copies, and reads them only at the
    // end: a span into memory the cutter later reuses would show as other bytes.
    struct Collect : sundrel::PartReceiver {
        std::vector<std::vector<std::span<const std::uint8_t>>> parts{{}};
        bool bytes(std::span<const std::uint8_t> part) override {
            parts.back().push_back(part);
            return true;
        }
        bool end_part() override {
            parts.emplace_back();
            return true;
        }
    } collect;
    std::vector<std::int64_t> matches;
    std::deque<ByteBuffer> fed;  // every buffer stays as the cutter left it
    std::vector<ByteBuffer> parts;
    {
        sundrel::KeywordCutter cutter(keyword, collect);
        std::size_t start = 0;
        block_ends.push_back(bytes.size());
        for (std::size_t end : block_ends) {
            end = std::min(std::max(end, start), bytes.size());
            const std::span<const std::uint8_t> block(bytes.data() + start, end - start);
            for (const std::int64_t match : scanner.feed(block)) {
                matches.push_back(match);
            }
            ByteBuffer& buffer = fed.emplace_back(cutter.headroom(), 0xA5);
            buffer.insert(buffer.end(), block.begin(), block.end());
            require(cutter.feed(buffer));
            start = end;
        }
        require(cutter.finish());
        collect.parts.pop_back();  // the part begun after the last end
        for (const auto& spans : collect.parts) {
            ByteBuffer& part = parts.emplace_back();
            for (const auto span : spans) {
                part.insert(part.end(), span.begin(), span.end());
            }
        }
    }
    require(sundrel::parts_from_matches(matches, static_cast<std::int64_t>(keyword.size()),
                                        static_cast<std::int64_t>(bytes.size())) == ranges);
    require(parts == copies);
    return 0;
}
