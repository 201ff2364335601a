/*
 * Wraps an InputFile so that reads running in order from its start feed a digest chosen for the
 * recorded hash. The verdict settles once the last byte has passed, or as damaged when such a read
 * fails. Reads at any other offset, and every read once a verdict is in, go straight to the file
 * unhashed.
 */
#include "engine/recovery/hashed_input_file.h"

#include <algorithm>
#include <utility>

#include "engine/base/block_sizes.h"
#include "engine/manifest/check_data.h"
#include "engine/recovery/recovery_set.h"

namespace sundrel {

HashedInputFile::HashedInputFile(std::unique_ptr<InputFile> file, std::string recorded_hash)
    : file_(std::move(file)),
      recorded_hash_(std::move(recorded_hash)),
      hasher_(piece_hasher_for(recorded_hash_)) {
    // A zero-length file is settled here, since 0 hashed bytes already reach its size.
    settle_if_whole();
}

bool HashedInputFile::read_at(std::int64_t offset, std::span<std::uint8_t> out) {
    // For example, after reads of 4 bytes at 0 and 6 at 4, a read at offset 2 passes through
    // unhashed and hashed_ stays at 10.
    if (verdict_ != Verdict::pending || offset != hashed_) {
        return file_->read_at(offset, out);
    }
    // Hashed a block at a time right after its read, while it is still in the cache.
    for (std::size_t done = 0; done < out.size();) {
        const std::size_t length =
            std::min(out.size() - done, static_cast<std::size_t>(file_block_size));
        const std::span<std::uint8_t> part = out.subspan(done, length);
        // A failed read leaves the verdict damaged, so every later read passes straight through.
        if (!file_->read_at(offset + static_cast<std::int64_t>(done), part)) {
            verdict_ = Verdict::damaged;
            return false;
        }
        hasher_->update(part);
        done += length;
    }
    // Advanced only after the whole span has been read and hashed.
    hashed_ += static_cast<std::int64_t>(out.size());
    settle_if_whole();
    return true;
}

void HashedInputFile::settle_if_whole() {
    // The >= also settles a file whose reads ran past its reported size.
    if (verdict_ == Verdict::pending && hashed_ >= file_->size()) {
        verdict_ = hash_matches(hasher_->finish_hex(), recorded_hash_) ? Verdict::intact
                                                                       : Verdict::damaged;
    }
}

}  // namespace sundrel
