#include "engine/commands/piece_writer.h"

#include <utility>

#include "engine/base/block_sizes.h"
#include "engine/manifest/check_data.h"
#include "foundation/number_text.h"
#include "foundation/path_parts.h"

namespace sundrel {

PieceWriter::PieceWriter(FileSystem& files, const SplitPlan& plan, ManifestWriter& manifest,
                         SplitUndo& undo, ProgressMeter& meter, std::uint32_t permissions)
    : files_(files),
      plan_(plan),
      manifest_(manifest),
      undo_(undo),
      meter_(meter),
      permissions_(permissions),
      piece_sha256_too_(plan.options.write_sums || plan.options.write_join_scripts),
      whole_too_(!plan.encipher && !plan.with_password),
      keep_piece_hashes_(!plan.recovery_paths.empty()) {}

StepResult PieceWriter::failed(StepFailure failure, std::string path) {
    last_failure_ = {failure, std::move(path)};
    return last_failure_;
}

StepResult PieceWriter::begin_piece() {
    if (piece_number_ == 0) {
        durability_ = files_.durability_pass(directory_of(plan_.piece_path(1)));
    }
    ++piece_number_;
    const std::string path = plan_.piece_path(piece_number_);
    piece_ = files_.create(path, permissions_);
    if (!piece_) {
        return failed(StepFailure::write, path);
    }
    undo_.wrote(path);
    piece_bytes_ = 0;
    meter_.set_step(ProgressStep::writing_piece, static_cast<std::int32_t>(piece_number_),
                    static_cast<std::int32_t>(plan_.count));
    return {};
}

// A short span is hashed here when its worker has nothing queued (no hand-off);
// otherwise it queues behind the work before it, so every digest takes its bytes in
// order and from one thread at a time, and nobody waits.
void PieceWriter::hash(std::span<const std::uint8_t> bytes) {
    const bool small = bytes.size() < handed_off_hash_bytes;
    if (small && piece_hasher_.idle()) {
        piece_hash_.update(bytes);
        if (piece_sha256_too_) {
            piece_sha256_.update(bytes);
        }
    } else if (piece_sha256_too_) {
        piece_hasher_.submit(bytes, {&piece_hash_, &piece_sha256_});
    } else {
        piece_hasher_.submit(bytes, {&piece_hash_});
    }
    if (!whole_too_) {
        return;
    }
    if (small && whole_hasher_.idle()) {
        whole_hash_.update(bytes);
    } else {
        whole_hasher_.submit(bytes, {&whole_hash_});
    }
    whole_size_ += static_cast<std::int64_t>(bytes.size());
}

StepResult PieceWriter::bytes(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return {};
    }
    hash(bytes);
    if (!piece_->write(bytes)) {
        return failed(StepFailure::write, piece_->path());
    }
    piece_bytes_ += static_cast<std::int64_t>(bytes.size());
    return {};
}

StepResult PieceWriter::end_piece() {
    // Every piece hash of its blocks is done, so its digest can be taken; the whole
    // file's hash goes on beside the next piece.
    piece_hasher_.wait();
    const std::string path = piece_->path();
    // Made durable when the source goes to the trash afterwards: all at the end where
    // the file system allows it, else each now.
    const bool finished = piece_->finish(!durability_ && plan_.options.delete_after_split);
    piece_.reset();
    if (!finished) {
        return failed(StepFailure::write, path);
    }
    const std::string hash = piece_hash_.finish_hex();
    if (keep_piece_hashes_) {
        piece_hashes_.push_back(hash);
    }
    if (piece_sha256_too_) {
        recipients_.pieces.push_back(
            {file_name_of(path), {piece_bytes_, piece_sha256_.finish_hex()}});
    }
    const bool recorded =
        (!plan_.options.write_piece_paths || manifest_.add_piece(piece_number_, path)) &&
        manifest_.add_value(piece_size_key(piece_number_), number_text(piece_bytes_)) &&
        manifest_.add_value(piece_hash_key(piece_number_), hash);
    return recorded ? StepResult{} : failed(StepFailure::manifest, {});
}

void PieceWriter::wait() {
    piece_hasher_.wait();
    whole_hasher_.wait();
}

}  // namespace sundrel
