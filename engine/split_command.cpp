#include "engine/split_command.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "engine/check_data.h"
#include "engine/hash_worker.h"
#include "engine/image_cipher.h"
#include "engine/image_stream.h"
#include "engine/keyword_cutter.h"
#include "engine/messages.h"
#include "engine/piece_manifest.h"
#include "engine/progress_meter.h"
#include "engine/sha256.h"
#include "engine/split_password.h"
#include "engine/split_recovery.h"
#include "foundation/file_query.h"
#include "foundation/number_text.h"
#include "foundation/path_parts.h"
#include "foundation/text_ops.h"

namespace sundrel {
namespace {

constexpr std::int64_t block_size = std::int64_t{1} << 20;
// The enciphered image's length field is signed 32-bit.
constexpr std::int64_t longest_enciphered_source = std::int64_t{1} << 31;

// Truncation toward zero to 64 bits; 0 for what has no integer value.
std::int64_t real_to_int64(double value) {
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) {
        return 0;
    }
    return static_cast<std::int64_t>(value);
}

class Split;

// Writes the pieces one after the other and records each in the manifest.
class PieceOutput : public PartReceiver {
  public:
    explicit PieceOutput(Split& split) : split_(split) {}
    bool bytes(std::span<const std::uint8_t> part_bytes) override;
    bool end_part() override;

  private:
    Split& split_;
};

class Split {
  public:
    Split(SplitRequest& request, const EngineContext& context)
        : request_(request),
          context_(context),
          source_(request.source_path),
          meter_(context.progress, context.cancel) {}

    CommandOutcome run();

  private:
    friend class PieceOutput;
    enum class Failure { none, read, write, manifest, cancelled };

    CommandOutcome stop(const std::string& message) {
        context_.prompter.inform(message, caption_notice, MessageIcon::information);
        return CommandOutcome::stopped;
    }
    bool ask(const std::string& question) {
        return context_.prompter.ask(question, caption_notice, MessageIcon::information);
    }
    AppOptions options() const { return context_.options.current_options(); }
    bool by_keyword() const {
        return request_.mode == static_cast<std::int32_t>(SplitModeIndex::by_keyword);
    }

    std::unique_ptr<ImageStream> open_image(Sha256* plain);
    bool count_pieces();
    std::optional<std::int64_t> count_keyword_parts();
    bool names_source_or_manifest(const std::string& path);
    Failure write_pieces();
    Failure write_keyword_parts();
    Failure write_bytes(std::span<const std::uint8_t> bytes);
    void wait_for_hashes() {
        hasher_.wait();
        whole_hasher_.wait();
    }
    Failure end_piece();
    Failure write_recovery();
    CommandOutcome failed(Failure failure);
    CommandOutcome undone(CommandOutcome outcome);
    void remove_what_was_written();

    SplitRequest& request_;
    const EngineContext& context_;
    const std::string source_;
    ProgressMeter meter_;

    // Before the image, whose thread uses both.
    std::unique_ptr<SplitPassword> password_;  // set once the password is known
    std::unique_ptr<InputFile> input_;
    std::unique_ptr<ImageStream> image_;
    bool encipher_ = false;
    std::int64_t image_length_ = 0;
    std::int64_t file_length_ = 0;  // F
    std::int64_t count_ = 0;        // N
    std::int64_t piece_size_ = 0;   // S
    std::string manifest_path_;
    std::uint32_t permissions_ = 0644;
    std::vector<std::string> recovery_paths_;
    bool backup_made_ = false;  // a copy this command made

    std::unique_ptr<ManifestWriter> manifest_;
    std::unique_ptr<OutputFile> piece_;
    std::int64_t piece_number_ = 0;  // the piece being written, from 1
    std::int64_t piece_bytes_ = 0;
    std::string failed_path_;
    std::vector<std::string> written_;
    Sha256 piece_hash_;
    Sha256 whole_hash_;
    std::int64_t whole_size_ = 0;
    // Block k + 1 is read while block k is hashed on the worker.
    ByteBuffer buffers_[2];
    HashWorker hasher_;
    // The whole file's hash on a thread of its own: two digests of the same bytes.
    HashWorker whole_hasher_;
};

bool PieceOutput::bytes(std::span<const std::uint8_t> part_bytes) {
    return split_.write_bytes(part_bytes) == Split::Failure::none;
}

bool PieceOutput::end_part() {
    return split_.end_piece() == Split::Failure::none;
}

std::unique_ptr<ImageStream> Split::open_image(Sha256* plain) {
    if (password_) {
        return password_->open_image(*input_);
    }
    return encipher_ ? enciphered_file_stream(*input_, plain) : plain_file_stream(*input_);
}

// A first pass over the image counts the parts, so the checks and the question come
// before anything is written, as in every other mode.
std::optional<std::int64_t> Split::count_keyword_parts() {
    struct Counter : PartReceiver {
        std::int64_t parts = 0;
        bool bytes(std::span<const std::uint8_t>) override { return true; }
        bool end_part() override {
            ++parts;
            return true;
        }
    } counter;
    const ByteBuffer keyword = text_to_bytes(request_.keyword);
    KeywordCutter cutter(keyword, counter);
    auto image = open_image(nullptr);
    meter_.set_step(ProgressStep::checking);
    for (std::int64_t offset = 0; offset < image_length_;) {
        if (meter_.cancelled()) {
            return std::nullopt;
        }
        const auto length = static_cast<std::size_t>(std::min(block_size, image_length_ - offset));
        const std::span<std::uint8_t> block(buffers_[0].data(), length);
        if (!image->next(block)) {
            return -1;
        }
        cutter.feed(block);
        offset += static_cast<std::int64_t>(length);
        meter_.advance(static_cast<std::int64_t>(length));
    }
    cutter.finish();
    return counter.parts;
}

bool Split::count_pieces() {
    const double f = static_cast<double>(file_length_);
    switch (request_.mode) {
        case static_cast<std::int32_t>(SplitModeIndex::by_count):
            count_ = real_to_int(text_to_number(request_.count_text));
            break;
        case static_cast<std::int32_t>(SplitModeIndex::by_size): {
            piece_size_ = real_to_int64(static_cast<double>(request_.unit_factor) *
                                        text_to_number(request_.size_text));
            // A size of 0 divides to infinity or NaN, which counts as 0 pieces.
            const std::int64_t count = real_to_int64(f / static_cast<double>(piece_size_));
            count_ = count > std::numeric_limits<std::int32_t>::max() ? 0 : count;
            break;
        }
        default:
            break;
    }
    return true;
}

bool Split::names_source_or_manifest(const std::string& path) {
    auto& files = context_.files;
    return path == source_ || path == manifest_path_ || files.same_file(path, source_) ||
           files.same_file(path, manifest_path_);
}

Split::Failure Split::write_bytes(std::span<const std::uint8_t> bytes) {
    if (!piece_) {
        ++piece_number_;
        const std::string path = piece_path_of(request_.save_directory, source_, piece_number_);
        piece_ = context_.files.create(path, permissions_);
        if (!piece_) {
            failed_path_ = path;
            return Failure::write;
        }
        written_.push_back(path);
        piece_bytes_ = 0;
        meter_.set_step(ProgressStep::writing_piece, static_cast<std::int32_t>(piece_number_),
                        static_cast<std::int32_t>(count_));
    }
    if (bytes.empty()) {
        return Failure::none;
    }
    // The block hashed before this one is done: its buffer may be refilled after this.
    wait_for_hashes();
    hasher_.submit(bytes, {&piece_hash_});
    if (!encipher_ && !request_.with_password) {
        whole_hasher_.submit(bytes, {&whole_hash_});
        whole_size_ += static_cast<std::int64_t>(bytes.size());
    }
    if (!piece_->write(bytes)) {
        failed_path_ = piece_->path();
        return Failure::write;
    }
    piece_bytes_ += static_cast<std::int64_t>(bytes.size());
    return Failure::none;
}

Split::Failure Split::end_piece() {
    if (const Failure f = write_bytes({}); f != Failure::none) {
        return f;
    }
    // Every hash of the piece's blocks is done: its digest is taken, and the next piece
    // starts again with the first buffer.
    wait_for_hashes();
    const std::string path = piece_->path();
    // Made durable when the source goes to the trash afterwards.
    if (!piece_->finish(options().delete_after_split)) {
        failed_path_ = path;
        return Failure::write;
    }
    piece_.reset();
    const bool ok =
        (!options().write_piece_paths || manifest_->add_piece(piece_number_, path)) &&
        manifest_->add_value(piece_size_key(piece_number_), number_text(piece_bytes_)) &&
        manifest_->add_value(piece_hash_key(piece_number_), piece_hash_.finish_hex());
    return ok ? Failure::none : Failure::manifest;
}

// After the pieces, over them as written: the recovery pieces and their manifest keys.
Split::Failure Split::write_recovery() {
    if (recovery_paths_.empty()) {
        return Failure::none;
    }
    meter_.set_step(ProgressStep::recovering);
    // The pieces' blocks are done with: their memory goes to the stripes instead.
    for (ByteBuffer& buffer : buffers_) {
        ByteBuffer().swap(buffer);
    }
    const SplitRecoveryResult result = add_recovery_pieces(
        context_.files, written_, recovery_paths_, permissions_, options().delete_after_split,
        options().write_piece_paths, *manifest_, {context_.progress, context_.cancel});
    failed_path_ = result.failed_path;
    if (result.failure == SplitRecoveryResult::Failure::none ||
        result.failure == SplitRecoveryResult::Failure::manifest) {
        written_.insert(written_.end(), recovery_paths_.begin(), recovery_paths_.end());
    }
    switch (result.failure) {
        case SplitRecoveryResult::Failure::none:
            return Failure::none;
        case SplitRecoveryResult::Failure::read:
            return Failure::read;
        case SplitRecoveryResult::Failure::write:
            return Failure::write;
        case SplitRecoveryResult::Failure::manifest:
            return Failure::manifest;
        case SplitRecoveryResult::Failure::cancelled:
            return Failure::cancelled;
    }
    return Failure::none;
}

// Modes 0 and 1: pieces 1 to N - 1 hold S bytes each, piece N the rest of the image.
Split::Failure Split::write_pieces() {
    std::int64_t offset = 0;
    for (std::int64_t n = 1; n <= count_; ++n) {
        const std::int64_t end =
            n == count_ ? image_length_ : std::min(n * piece_size_, image_length_);
        if (const Failure f = write_bytes({}); f != Failure::none) {
            return f;
        }
        for (std::size_t turn = 0; offset < end; turn ^= 1) {
            if (meter_.cancelled()) {
                return Failure::cancelled;
            }
            const auto length = static_cast<std::size_t>(std::min(block_size, end - offset));
            const std::span<std::uint8_t> block(buffers_[turn].data(), length);
            if (!image_->next(block)) {
                return Failure::read;
            }
            if (const Failure f = write_bytes(block); f != Failure::none) {
                return f;
            }
            offset += static_cast<std::int64_t>(length);
            meter_.advance(static_cast<std::int64_t>(length));
        }
        if (const Failure f = end_piece(); f != Failure::none) {
            return f;
        }
        context_.desktop.process_pending_events();
    }
    return Failure::none;
}

Split::Failure Split::write_keyword_parts() {
    PieceOutput output(*this);
    const ByteBuffer keyword = text_to_bytes(request_.keyword);
    KeywordCutter cutter(keyword, output);
    for (std::int64_t offset = 0; offset < image_length_;) {
        if (meter_.cancelled()) {
            return Failure::cancelled;
        }
        const auto length = static_cast<std::size_t>(std::min(block_size, image_length_ - offset));
        const std::span<std::uint8_t> block(buffers_[0].data(), length);
        if (!image_->next(block)) {
            return Failure::read;
        }
        const bool fed = cutter.feed(block);
        // The cutter moves its held-back bytes on the next feed.
        wait_for_hashes();
        if (!fed) {
            return failed_path_.empty() ? Failure::manifest : Failure::write;
        }
        offset += static_cast<std::int64_t>(length);
        meter_.advance(static_cast<std::int64_t>(length));
        context_.desktop.process_pending_events();
    }
    if (!cutter.finish()) {
        return failed_path_.empty() ? Failure::manifest : Failure::write;
    }
    // The source changed between the passes: the parts are not those counted.
    return piece_number_ == count_ ? Failure::none : Failure::read;
}

// The staged manifest is dropped unnamed, so an earlier manifest at its path stays.
void Split::remove_what_was_written() {
    wait_for_hashes();
    piece_.reset();
    manifest_.reset();
    for (const std::string& path : written_) {
        context_.files.delete_file(path);
    }
    written_.clear();
}

// A split that fails or is cancelled once it started writing leaves the files as they
// were before it: its pieces, recovery pieces, staged manifest and the backup it made
// go; the source stays.
CommandOutcome Split::undone(CommandOutcome outcome) {
    remove_what_was_written();
    if (backup_made_) {
        context_.backup.discard_backup();
        backup_made_ = false;
    }
    return outcome;
}

CommandOutcome Split::failed(Failure failure) {
    switch (failure) {
        case Failure::none:
            break;
        case Failure::read:
            return undone(stop(messages::read_failed));
        case Failure::write:
            return undone(
                stop(messages::piece_write_head + failed_path_ + messages::piece_write_tail));
        case Failure::manifest:
            return undone(stop(messages::manifest_write_failed));
        case Failure::cancelled:
            return undone(CommandOutcome::cancelled);
    }
    return CommandOutcome::completed;
}

CommandOutcome Split::run() {
    // 1. The number boxes show what the split will use.
    request_.count_text = normalise_number_text(request_.count_text);
    request_.size_text = normalise_number_text(request_.size_text);

    // Encrypted bytes hold no keyword: refused before anything is written.
    if (request_.with_password && by_keyword()) {
        return stop(messages::keyword_with_password);
    }

    // 2. Backup, before the source is read and before every check.
    if (options().backup_before_split) {
        meter_.set_step(ProgressStep::backup);
        backup_made_ = context_.backup.make_backup(source_);
    }

    // 3. Read: the source is opened here and streamed later.
    input_ = source_.empty() ? nullptr : context_.files.open_read(source_);
    if (!input_) {
        return failed(Failure::read);
    }
    // The password stream takes the compatible cipher's place.
    encipher_ = options().encrypt_pieces && !request_.with_password;
    if (encipher_ && input_->size() >= longest_enciphered_source) {
        return stop(messages::cipher_too_large);
    }
    // 4. Encipher: the enciphered image is made as it is read.
    image_length_ = request_.with_password ? password_stream_length(input_->size())
                    : encipher_            ? enciphered_length(input_->size())
                                           : input_->size();
    for (ByteBuffer& buffer : buffers_) {
        buffer.resize(
            static_cast<std::size_t>(std::clamp<std::int64_t>(image_length_, 1, block_size)));
    }

    // 5. File size.
    file_length_ = file_size(source_);
    if (file_length_ < 0) {
        return stop(messages::size_wrong);
    }

    // 6. Count and size.
    if (by_keyword()) {
        meter_.set_total(2 * image_length_);
        const auto parts = count_keyword_parts();
        if (!parts) {
            return failed(Failure::cancelled);
        }
        if (*parts < 0) {
            return failed(Failure::read);
        }
        if (*parts == 0) {
            return stop(messages::keyword_head + request_.keyword + messages::keyword_tail);
        }
        if (*parts > std::numeric_limits<std::int32_t>::max()) {
            // More parts than a manifest can count.
            return stop(messages::read_failed);
        }
        count_ = *parts;
    } else {
        meter_.set_total(image_length_);
        count_pieces();
        // 7. Count check.
        if (count_ > file_length_ || count_ < 1) {
            return stop(messages::count_wrong);
        }
    }

    // 8. One-piece check.
    if (count_ == 1 && image_length_ == file_length_) {
        return stop(messages::single_piece);
    }

    // 8a. Recovery pieces: the count read once, so it can't change after this check.
    const int recovery = options().recovery_pieces;
    if (!recovery_count_fits(count_, recovery)) {
        return stop(messages::too_many_fragments);
    }
    recovery_paths_ = recovery_paths_of(request_.save_directory, source_, recovery);
    // No manifest larger than a merge reads.
    const auto longest_path = static_cast<std::int64_t>(
        std::max(piece_path_of(request_.save_directory, source_, count_).size(),
                 recovery_paths_.empty() ? std::size_t{0} : recovery_paths_.back().size()));
    if (manifest_size_bound(count_, recovery, longest_path,
                            static_cast<std::int64_t>(source_.size())) > longest_manifest) {
        return stop(messages::count_wrong);
    }

    // 9. Piece size by count.
    if (request_.mode == static_cast<std::int32_t>(SplitModeIndex::by_count)) {
        piece_size_ =
            real_to_int64(static_cast<double>(file_length_) / static_cast<double>(count_));
    }

    // 10. Small pieces.
    if (piece_size_ < 1024 && !ask(messages::small_pieces)) {
        return CommandOutcome::stopped;
    }

    // 11. A fresh manifest: nothing of an earlier split at this path survives.
    manifest_path_ = manifest_path_of(source_);
    if (manifest_path_ == source_ || context_.files.same_file(manifest_path_, source_)) {
        return stop(messages::manifest_is_source);
    }
    for (std::int64_t n = 1; n <= count_; ++n) {
        const std::string path = piece_path_of(request_.save_directory, source_, n);
        if (names_source_or_manifest(path)) {
            return stop(messages::piece_is_source_head + path + messages::piece_is_source_tail);
        }
    }
    for (const std::string& path : recovery_paths_) {
        if (names_source_or_manifest(path)) {
            return stop(messages::piece_is_source_head + path + messages::piece_is_source_tail);
        }
    }
    // Pieces and manifest are as private as the source. The first piece is opened
    // before the manifest is emptied: a split that can't write its pieces leaves an
    // earlier manifest whole.
    permissions_ = input_->permissions();
    // Argon2id once, after every check and question, before any data flows.
    if (request_.with_password) {
        std::string refusal;
        password_ = SplitPassword::ask(context_.prompter, request_.key_parameters, refusal);
        if (!password_) {
            return stop(refusal);
        }
    }
    if (const Failure f = write_bytes({}); f != Failure::none) {
        return failed(f);
    }
    manifest_ = ManifestWriter::start(context_.files, manifest_path_, permissions_,
                                      static_cast<std::int32_t>(count_), source_,
                                      encipher_ || password_ != nullptr);
    if (!manifest_ || (password_ && !password_->write_keys(*manifest_))) {
        return failed(Failure::manifest);
    }

    // 12 and 13. The pieces, each with its check data; the plain file's own.
    image_ = open_image(&whole_hash_);
    const Failure failure = by_keyword() ? write_keyword_parts() : write_pieces();
    // No hash may still read the blocks once they are freed or the digests are taken.
    wait_for_hashes();
    if (failure != Failure::none) {
        return failed(failure);
    }
    if (const Failure f = write_recovery(); f != Failure::none) {
        return failed(f);
    }
    if (encipher_ || password_) {
        whole_size_ = input_->size();
    }
    const std::string whole_hash = password_ ? password_->whole_hash() : whole_hash_.finish_hex();
    // Named only now, after every piece and recovery piece is written.
    if (!manifest_->add_value(whole_size_key, number_text(whole_size_)) ||
        !manifest_->add_value(whole_hash_key, whole_hash) || !manifest_->finish()) {
        return failed(Failure::manifest);
    }
    meter_.finish();
    image_.reset();
    input_.reset();

    // 14. Trash.
    if (options().delete_after_split) {
        context_.desktop.move_to_recycle_bin(source_);
    }

    // 15. The source's folder, where the manifest is.
    if (ask(messages::split_done)) {
        context_.desktop.explore_folder(directory_of(source_));
    }

    // 16. After-task action.
    switch (options().after_task) {
        case AfterTaskAction::close_program:
            context_.desktop.end_program();
            break;
        case AfterTaskAction::power_off:
            context_.desktop.power_off();
            break;
        case AfterTaskAction::none:
            break;
    }
    return CommandOutcome::completed;
}

}  // namespace

CommandOutcome split_file(SplitRequest& request, const EngineContext& context) {
    return Split(request, context).run();
}

}  // namespace sundrel
