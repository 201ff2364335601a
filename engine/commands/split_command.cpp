#include "engine/commands/split_command.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "engine/base/block_sizes.h"
#include "engine/base/command_voice.h"
#include "engine/base/file_error.h"
#include "engine/base/hash_worker.h"
#include "engine/base/messages.h"
#include "engine/base/progress_meter.h"
#include "engine/base/room_check.h"
#include "engine/base/sha256.h"
#include "engine/base/step_failure.h"
#include "engine/base/xxh128.h"
#include "engine/cipher/enciphered_file_stream.h"
#include "engine/cipher/image_cipher.h"
#include "engine/commands/source_backup.h"
#include "engine/manifest/check_data.h"
#include "engine/manifest/join_scripts.h"
#include "engine/manifest/naming.h"
#include "engine/manifest/piece_manifest.h"
#include "engine/manifest/sums_file.h"
#include "engine/password/password_file_stream.h"
#include "engine/password/split_password.h"
#include "engine/recovery/split_recovery.h"
#include "engine/stream/image_stream.h"
#include "engine/stream/keyword_cutter.h"
#include "foundation/number_text.h"
#include "foundation/path_parts.h"
#include "foundation/text_ops.h"

namespace sundrel {
namespace {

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

class Split : CommandVoice {
  public:
    Split(const SplitRequest& request, const EngineContext& context)
        : CommandVoice(context.prompter, MessageIcon::information),
          request_(request),
          count_text_(normalise_number_text(request.count_text)),
          size_text_(normalise_number_text(request.size_text)),
          context_(context),
          source_(request.source_path),
          meter_(context.progress, context.cancel) {}

    CommandOutcome run();

  private:
    friend class PieceOutput;
    using Failure = StepFailure;

    AppOptions options() const { return context_.options.current_options(); }
    bool by_count() const { return request_.mode == SplitMode::by_count; }
    bool by_size() const { return request_.mode == SplitMode::by_size; }
    bool by_keyword() const { return request_.mode == SplitMode::by_keyword; }

    std::unique_ptr<ImageStream> open_image(Sha256* plain);
    std::string room_shortage();
    std::int64_t source_size();
    std::int64_t planned_image_length(std::int64_t f) const;
    std::int64_t planned_largest_piece(std::int64_t f) const;
    void plan_progress(std::int64_t f);
    void count_pieces();
    std::optional<std::int64_t> count_keyword_parts();
    bool names_source_or_manifest(const std::string& path);
    Failure write_pieces();
    Failure write_stream_pieces();
    // The last piece a stream may write: a numbered name never grows past the width of
    // the first (the count is known too late to pick a wider one), so that `cat NAME.*`
    // takes the pieces in order.
    std::int64_t last_stream_number() const;
    // Whether a stream's manifest of `count` pieces stays within what a merge reads.
    bool stream_manifest_fits(std::int64_t count) const;
    CommandOutcome run_stream();
    CommandOutcome after_pieces(Failure failure);
    Failure write_keyword_parts();
    void make_room_for(const KeywordCutter& cutter);
    Failure write_bytes(std::span<const std::uint8_t> bytes);
    void wait_for_hashes() {
        hasher_.wait();
        whole_hasher_.wait();
    }
    // The hashes of the bytes handed on so far: a buffer holding them may be refilled
    // once wait_for() of its tickets returned.
    struct HashTickets {
        std::uint64_t piece = 0;
        std::uint64_t whole = 0;
    };
    void wait_for(const HashTickets& tickets) {
        hasher_.wait_for(tickets.piece);
        whole_hasher_.wait_for(tickets.whole);
    }
    Failure end_piece();
    Failure write_recovery();
    bool read_recipient_options(std::size_t digits);
    bool start_manifest(std::int32_t count);
    std::vector<std::string> recipient_paths() const;
    Failure write_recipient_files(const std::string& whole_hash);
    std::string piece_path(std::int64_t n) const {
        return piece_path_of(request_.save_directory, source_, n, name_style_, digits_);
    }
    CommandOutcome failed(Failure failure);
    CommandOutcome undone(CommandOutcome outcome);
    void remove_what_was_written();

    const SplitRequest& request_;
    // The number texts as the split reads them (what the window's boxes show).
    const std::string count_text_;
    const std::string size_text_;
    const EngineContext& context_;
    const std::string source_;
    ProgressMeter meter_;

    // Before the image, whose thread uses both.
    std::unique_ptr<SplitPassword> password_;  // set once the password is known
    std::unique_ptr<InputFile> input_;
    std::unique_ptr<ImageStream> image_;
    ImageStream* stream_image_ = nullptr;  // the image of a stream split
    std::int64_t stream_plain_size_ = 0;   // set by a password stream at its end
    bool encipher_ = false;
    std::int64_t image_length_ = 0;
    std::int64_t backup_bytes_ = 0;  // counted in the progress before the image
    // The recovery step's share of the progress, after the image: the largest piece,
    // which every recovery piece is as long as (a keyword split's whole image).
    std::int64_t recovery_bytes_ = 0;
    std::int64_t file_length_ = 0;  // F
    std::int64_t count_ = 0;        // N
    std::int64_t piece_size_ = 0;   // S
    std::string manifest_path_;
    // What the source and the manifest are, for the check that no piece names them.
    std::optional<FileIdentity> source_identity_;
    std::optional<FileIdentity> manifest_identity_;
    std::uint32_t permissions_ = 0644;
    std::vector<std::string> recovery_paths_;
    PieceNameStyle name_style_ = PieceNameStyle::underscore;
    std::size_t digits_ = 3;  // of a numbered set's names
    bool write_sums_ = false;
    bool write_join_scripts_ = false;
    RecipientSet recipients_;
    bool backup_made_ = false;  // a copy this command made
    bool stream_names_outgrown_ = false;
    bool stream_manifest_outgrown_ = false;

    std::unique_ptr<ManifestWriter> manifest_;
    // Taken before the first piece: the pieces are made durable together at the end.
    std::unique_ptr<DurabilityPass> durability_;
    std::unique_ptr<OutputFile> piece_;
    std::int64_t piece_number_ = 0;  // the piece being written, from 1
    std::int64_t piece_bytes_ = 0;
    std::string failed_path_;
    std::vector<std::string> written_;
    Xxh128 piece_hash_;
    // The sums file and the join scripts are checked with sha256sum: only for them, each
    // piece's SHA-256 as well.
    Sha256 piece_sha256_;
    Sha256 whole_hash_;
    std::int64_t whole_size_ = 0;
    // Block k + 1 is read while block k is hashed on the workers; a buffer is refilled
    // once the hashes of what it held are done (its HashTickets).
    ByteBuffer buffers_[2];
    HashTickets handed_;  // of the last bytes given to write_bytes()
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
    make_room_for(cutter);
    auto image = open_image(nullptr);
    meter_.set_step(ProgressStep::checking);
    for (std::int64_t offset = 0; offset < image_length_;) {
        if (meter_.cancelled()) {
            return std::nullopt;
        }
        const auto length =
            static_cast<std::size_t>(std::min(file_block_size, image_length_ - offset));
        const std::span<std::uint8_t> buffer(buffers_[0].data(), cutter.headroom() + length);
        if (!image->next(buffer.subspan(cutter.headroom()))) {
            return -1;
        }
        cutter.feed(buffer);
        offset += static_cast<std::int64_t>(length);
        meter_.advance(static_cast<std::int64_t>(length));
    }
    cutter.finish();
    return counter.parts;
}

// The image's length for a source of `f` bytes with the options as they stand.
std::int64_t Split::planned_image_length(std::int64_t f) const {
    return request_.with_password                                      ? password_stream_length(f)
           : options().encrypt_pieces && f < longest_enciphered_source ? enciphered_length(f)
                                                                       : f;
}

// The largest piece for a source of `f` bytes, from the request's numbers; a keyword's
// largest part isn't known before its pass over the image, so the image stands for it.
std::int64_t Split::planned_largest_piece(std::int64_t f) const {
    const std::int64_t image = planned_image_length(f);
    if (by_count()) {
        const std::int64_t n = real_to_int(text_to_number(count_text_));
        if (n >= 1) {
            return image - (n - 1) * (f / n);
        }
    } else if (by_size()) {
        const std::int64_t s =
            real_to_int64(static_cast<double>(request_.unit_factor) * text_to_number(size_text_));
        if (s >= 1) {
            return std::min(s, image);
        }
    }
    return image;
}

// The command's one percentage: the backup's copy, the image (twice for a keyword
// split, which counts its parts first) and the recovery pieces.
void Split::plan_progress(std::int64_t f) {
    const std::int64_t image = planned_image_length(f);
    recovery_bytes_ =
        options().recovery_pieces > 0 ? std::max<std::int64_t>(planned_largest_piece(f), 0) : 0;
    meter_.set_total(backup_bytes_ + (by_keyword() ? 2 : 1) * image + recovery_bytes_);
}

// The source's size as it stands; -1 when it can't be opened, which the read that
// follows reports.
std::int64_t Split::source_size() {
    const auto in = source_.empty() ? nullptr : context_.files.open_read(source_);
    return in ? in->size() : -1;
}

// What the split will write, from the request and the source's size as they stand: the
// backup beside the source, the pieces (the image's length in all) and the recovery
// pieces, each as large as the largest piece. Trashing the source costs nothing: the
// desktop's trash moves it within its own filesystem (the home trash, or the trash on
// its mount) and refuses rather than copy it to another one. A keyword's largest part
// isn't known before its pass over the image, so the image's length stands for it.
std::string Split::room_shortage() {
    const std::int64_t f = source_size();
    if (f < 0) {
        return {};  // the steps that read it say what is wrong
    }
    const AppOptions now = options();
    const std::int64_t image = planned_image_length(f);
    const std::int64_t largest = planned_largest_piece(f);
    const std::string pieces_folder =
        directory_of(piece_path_of(request_.save_directory, source_, 1));
    // The recovery count is checked against 255 later; capped here so that nothing
    // overflows before that.
    const std::int64_t recovery = std::clamp(now.recovery_pieces, 0, 255);
    const std::int64_t recovery_bytes =
        largest > std::numeric_limits<std::int64_t>::max() / 256 ? 0 : recovery * largest;
    const PlannedWrite writes[] = {
        {directory_of(source_), now.backup_before_split ? f : 0},
        {pieces_folder, image},
        {pieces_folder, recovery_bytes},
    };
    return sundrel::room_shortage(context_.files, writes);
}

void Split::count_pieces() {
    switch (request_.mode) {
        case SplitMode::by_count:
            count_ = real_to_int(text_to_number(count_text_));
            break;
        case SplitMode::by_size: {
            piece_size_ = real_to_int64(static_cast<double>(request_.unit_factor) *
                                        text_to_number(size_text_));
            // Every piece at most S bytes, so that a piece fits the medium S was picked
            // for: the remainder makes one more, smaller piece. No size gives no pieces.
            const std::int64_t count =
                piece_size_ <= 0
                    ? 0
                    : image_length_ / piece_size_ + (image_length_ % piece_size_ != 0 ? 1 : 0);
            count_ = count > std::numeric_limits<std::int32_t>::max() ? 0 : count;
            break;
        }
        case SplitMode::none:
        case SplitMode::by_keyword:
            break;
    }
}

// One look at `path`: the source and the manifest were looked at once before.
bool Split::names_source_or_manifest(const std::string& path) {
    if (path == source_ || path == manifest_path_) {
        return true;
    }
    const auto file = context_.files.identity(path);
    return file && (file == source_identity_ || file == manifest_identity_);
}

Split::Failure Split::write_bytes(std::span<const std::uint8_t> bytes) {
    if (!piece_) {
        if (piece_number_ == 0) {
            durability_ = context_.files.durability_pass(directory_of(piece_path(1)));
        }
        ++piece_number_;
        const std::string path = piece_path(piece_number_);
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
    // A short span is hashed here when its worker has nothing queued (no hand-off);
    // otherwise it queues behind the work before it, so every digest takes its bytes in
    // order and from one thread at a time, and nobody waits.
    const bool sha256_too = write_sums_ || write_join_scripts_;
    const bool whole_too = !encipher_ && !request_.with_password;
    const bool small = bytes.size() < handed_off_hash_bytes;
    if (small && hasher_.idle()) {
        piece_hash_.update(bytes);
        if (sha256_too) {
            piece_sha256_.update(bytes);
        }
    } else if (sha256_too) {
        handed_.piece = hasher_.submit(bytes, {&piece_hash_, &piece_sha256_});
    } else {
        handed_.piece = hasher_.submit(bytes, {&piece_hash_});
    }
    if (whole_too && small && whole_hasher_.idle()) {
        whole_hash_.update(bytes);
    } else if (whole_too) {
        handed_.whole = whole_hasher_.submit(bytes, {&whole_hash_});
    }
    if (whole_too) {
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
    // Every piece hash of its blocks is done, so its digest can be taken; the whole
    // file's hash goes on beside the next piece.
    hasher_.wait();
    const std::string path = piece_->path();
    // Made durable when the source goes to the trash afterwards: all at the end where
    // the file system allows it, else each now.
    if (!piece_->finish(!durability_ && options().delete_after_split)) {
        failed_path_ = path;
        return Failure::write;
    }
    piece_.reset();
    const std::string hash = piece_hash_.finish_hex();
    if (write_sums_ || write_join_scripts_) {
        recipients_.pieces.push_back(
            {file_name_of(path), {piece_bytes_, piece_sha256_.finish_hex()}});
    }
    const bool ok =
        (!options().write_piece_paths || manifest_->add_piece(piece_number_, path)) &&
        manifest_->add_value(piece_size_key(piece_number_), number_text(piece_bytes_)) &&
        manifest_->add_value(piece_hash_key(piece_number_), hash);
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
    const std::int64_t before = backup_bytes_ + (by_keyword() ? 2 : 1) * image_length_;
    meter_.share_step(before, recovery_bytes_);
    const StepResult result = add_recovery_pieces(context_.files, written_, recovery_paths_,
                                                  permissions_, options().delete_after_split,
                                                  options().write_piece_paths, *manifest_, meter_);
    failed_path_ = result.failed_path;
    if (result.failure == Failure::none || result.failure == Failure::manifest) {
        written_.insert(written_.end(), recovery_paths_.begin(), recovery_paths_.end());
    }
    return result.failure;
}

// The naming and the files for recipients, read once like the recovery count: they
// can't change during the split. False when join scripts are asked of enciphered pieces.
bool Split::read_recipient_options(std::size_t digits) {
    name_style_ = options().numbered_pieces ? PieceNameStyle::numbered : PieceNameStyle::underscore;
    digits_ = digits;
    write_sums_ = options().write_sums;
    write_join_scripts_ = options().write_join_scripts;
    return !write_join_scripts_ || (!encipher_ && !request_.with_password);
}

// The header, the password's keys and the naming style; a negative count is added at
// the end.
bool Split::start_manifest(std::int32_t count) {
    manifest_ = ManifestWriter::start(context_.files, manifest_path_, permissions_, count, source_,
                                      encipher_ || password_ != nullptr);
    return manifest_ && (!password_ || password_->write_keys(*manifest_)) &&
           (name_style_ != PieceNameStyle::numbered ||
            manifest_->add_value(name_style_key, numbered_style_value(digits_)));
}

std::vector<std::string> Split::recipient_paths() const {
    std::vector<std::string> paths;
    if (write_sums_) {
        paths.push_back(sums_path_of(request_.save_directory, source_));
    }
    if (write_join_scripts_) {
        paths.push_back(join_sh_path_of(request_.save_directory, source_));
        paths.push_back(join_cmd_path_of(request_.save_directory, source_));
    }
    return paths;
}

// After the pieces, beside them: what lets a recipient without this program check and
// join them.
Split::Failure Split::write_recipient_files(const std::string& whole_hash) {
    recipients_.target_name = file_name_of(source_);
    if (!encipher_ && !password_) {
        recipients_.whole = FileCheck{whole_size_, whole_hash};
    }
    for (const std::string& path : recipient_paths()) {
        const bool script = path.ends_with(".sh");
        const std::string text = path.ends_with(".sha256") ? sums_text(recipients_)
                                 : script                  ? join_sh_text(recipients_)
                                                           : join_cmd_text(recipients_);
        // The sh script may be run by name wherever the set may be read.
        const std::uint32_t mode =
            script ? permissions_ | ((permissions_ & 0444) >> 2) : permissions_;
        auto file = context_.files.create(path, mode);
        if (file) {
            written_.push_back(path);
        }
        if (!file || !file->write(text_to_bytes(text)) ||
            !file->finish(options().delete_after_split)) {
            failed_path_ = path;
            return Failure::write;
        }
    }
    return Failure::none;
}

// Modes 0 and 1: pieces 1 to N - 1 hold S bytes each, piece N the rest of the image
// (by size never more than S).
Split::Failure Split::write_pieces() {
    std::int64_t offset = 0;
    HashTickets held[2];  // of each buffer's bytes
    std::size_t turn = 0;
    for (std::int64_t n = 1; n <= count_; ++n) {
        const std::int64_t end =
            n == count_ ? image_length_ : std::min(n * piece_size_, image_length_);
        if (const Failure f = write_bytes({}); f != Failure::none) {
            return f;
        }
        for (; offset < end; turn ^= 1) {
            if (meter_.cancelled()) {
                return Failure::cancelled;
            }
            const auto length = static_cast<std::size_t>(std::min(file_block_size, end - offset));
            const std::span<std::uint8_t> block(buffers_[turn].data(), length);
            wait_for(held[turn]);
            if (!image_->next(block)) {
                return Failure::read;
            }
            const Failure f = write_bytes(block);
            held[turn] = handed_;
            if (f != Failure::none) {
                return f;
            }
            offset += static_cast<std::int64_t>(length);
            meter_.advance(static_cast<std::int64_t>(length));
        }
        if (const Failure f = end_piece(); f != Failure::none) {
            return f;
        }
    }
    return Failure::none;
}

// A stream: pieces of S bytes each as they come, the last one what is left; the count
// is known at the end.
std::int64_t Split::last_stream_number() const {
    if (name_style_ != PieceNameStyle::numbered) {
        return std::numeric_limits<std::int64_t>::max();
    }
    std::int64_t last = 0;
    for (std::size_t digit = 0; digit < digits_; ++digit) {
        last = last * 10 + 9;
    }
    return last;
}

Split::Failure Split::write_stream_pieces() {
    HashTickets held[2];  // of each buffer's bytes
    std::size_t turn = 0;
    for (bool more = true; more;) {
        std::int64_t in_piece = 0;
        for (; more && in_piece < piece_size_; turn ^= 1) {
            if (meter_.cancelled()) {
                return Failure::cancelled;
            }
            const auto length =
                static_cast<std::size_t>(std::min(file_block_size, piece_size_ - in_piece));
            const std::span<std::uint8_t> block(buffers_[turn].data(), length);
            wait_for(held[turn]);
            const auto got = stream_image_->next_some(block);
            if (!got) {
                return Failure::read;
            }
            more = *got == length;
            if (*got == 0) {
                break;
            }
            if (!piece_ && piece_number_ == last_stream_number()) {
                // Bytes for one more piece than its names' width numbers.
                stream_names_outgrown_ = true;
                return Failure::none;
            }
            if (!piece_ && !stream_manifest_fits(piece_number_ + 1)) {
                // One more piece would make a manifest larger than a merge reads.
                stream_manifest_outgrown_ = true;
                return Failure::none;
            }
            const Failure f = write_bytes(block.first(*got));
            held[turn] = handed_;
            if (f != Failure::none) {
                return f;
            }
            in_piece += static_cast<std::int64_t>(*got);
            meter_.advance(static_cast<std::int64_t>(*got));
        }
        if (piece_) {
            if (const Failure f = end_piece(); f != Failure::none) {
                return f;
            }
        }
        count_ = piece_number_;
    }
    return Failure::none;
}

// Each block is read into the buffer not in use, behind the cutter's room, while the
// other one's bytes may still be hashed; the parts are handed on from the buffer itself.
Split::Failure Split::write_keyword_parts() {
    PieceOutput output(*this);
    const ByteBuffer keyword = text_to_bytes(request_.keyword);
    KeywordCutter cutter(keyword, output);
    // The cutter's last bytes live in its own memory: no hash reads them once it is gone,
    // whichever way this ends.
    struct HashesDone {
        Split& split;
        ~HashesDone() { split.wait_for_hashes(); }
    } hashes_done{*this};
    make_room_for(cutter);
    HashTickets held[2];  // of the bytes handed on from each buffer
    std::size_t turn = 0;
    for (std::int64_t offset = 0; offset < image_length_; turn ^= 1) {
        if (meter_.cancelled()) {
            return Failure::cancelled;
        }
        wait_for(held[turn]);
        const auto length =
            static_cast<std::size_t>(std::min(file_block_size, image_length_ - offset));
        const std::span<std::uint8_t> buffer(buffers_[turn].data(), cutter.headroom() + length);
        if (!image_->next(buffer.subspan(cutter.headroom()))) {
            return Failure::read;
        }
        const bool fed = cutter.feed(buffer);
        held[turn] = handed_;
        if (!fed) {
            return failed_path_.empty() ? Failure::manifest : Failure::write;
        }
        offset += static_cast<std::int64_t>(length);
        meter_.advance(static_cast<std::int64_t>(length));
    }
    if (!cutter.finish()) {
        return failed_path_.empty() ? Failure::manifest : Failure::write;
    }
    // The source changed between the passes: the parts are not those counted.
    return piece_number_ == count_ ? Failure::none : Failure::read;
}

// Both buffers get the cutter's room in front of a block.
void Split::make_room_for(const KeywordCutter& cutter) {
    for (ByteBuffer& buffer : buffers_) {
        buffer.resize(cutter.headroom() + static_cast<std::size_t>(std::clamp<std::int64_t>(
                                              image_length_, 1, file_block_size)));
    }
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
    clear_file_error();
    if (request_.input_stream != nullptr) {
        return run_stream();
    }
    // Encrypted bytes hold no keyword: refused before anything is written.
    if (request_.with_password && by_keyword()) {
        return stop(messages::keyword_with_password);
    }

    // The password before anything is written: the user who gives none has nothing to
    // clean up. Argon2id runs once, here.
    if (request_.with_password) {
        std::string refusal;
        password_ = SplitPassword::ask(context_.prompter, request_.key_parameters, refusal);
        if (!password_) {
            return stop(refusal);
        }
    }

    // Nothing is written, the backup included, unless all of it fits.
    if (const std::string shortage = room_shortage(); !shortage.empty()) {
        return stop(shortage);
    }

    // 2. Backup, before the source is read and before every check.
    if (options().backup_before_split) {
        // The copy's bytes are the first part of the command's one percentage.
        backup_bytes_ = std::max<std::int64_t>(source_size(), 0);
        plan_progress(backup_bytes_);
        meter_.set_step(ProgressStep::backup);
        std::int64_t told = 0;
        backup_made_ = context_.backup.make_backup(source_, [this, &told](std::int64_t copied) {
            meter_.advance(copied - told);
            told = copied;
            return !meter_.cancelled();
        });
        if (meter_.cancelled()) {
            return CommandOutcome::cancelled;
        }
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
            static_cast<std::size_t>(std::clamp<std::int64_t>(image_length_, 1, file_block_size)));
    }

    // 5. File size: of the file as it was opened, through the file system like every
    // other access.
    file_length_ = input_->size();
    if (file_length_ < 0) {
        return stop(messages::size_wrong);
    }

    // 6. Count and size.
    if (by_keyword()) {
        plan_progress(input_->size());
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
        plan_progress(input_->size());
        count_pieces();
        // 7. Count check.
        if (count_ > file_length_ || count_ < 1) {
            return stop(messages::count_wrong);
        }
    }

    // 8. One-piece check. By size a single piece is the image itself, enciphered or not.
    if (count_ == 1 && (image_length_ == file_length_ || by_size())) {
        return stop(messages::single_piece);
    }

    // 8a. Recovery pieces: the count read once, so it can't change after this check.
    const int recovery = options().recovery_pieces;
    if (!recovery_count_fits(count_, recovery)) {
        return stop(messages::too_many_fragments);
    }
    recovery_paths_ = recovery_paths_of(request_.save_directory, source_, recovery);
    if (!read_recipient_options(numbered_digits(count_))) {
        return stop(messages::join_script_enciphered);
    }
    // No manifest larger than a merge reads.
    const auto longest_path = static_cast<std::int64_t>(
        std::max(piece_path(count_).size(),
                 recovery_paths_.empty() ? std::size_t{0} : recovery_paths_.back().size()));
    if (manifest_size_bound(count_, recovery, longest_path,
                            static_cast<std::int64_t>(source_.size())) > longest_manifest) {
        return stop(messages::count_wrong);
    }

    // 9. Piece size by count.
    if (by_count()) {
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
    source_identity_ = context_.files.identity(source_);
    manifest_identity_ = context_.files.identity(manifest_path_);
    for (std::int64_t n = 1; n <= count_; ++n) {
        const std::string path = piece_path(n);
        if (names_source_or_manifest(path)) {
            return stop(messages::piece_is_source_head + path + messages::piece_is_source_tail);
        }
    }
    std::vector<std::string> beside = recovery_paths_;
    for (std::string& path : recipient_paths()) {
        beside.push_back(std::move(path));
    }
    for (const std::string& path : beside) {
        if (names_source_or_manifest(path)) {
            return stop(messages::piece_is_source_head + path + messages::piece_is_source_tail);
        }
    }
    // Pieces and manifest are as private as the source.
    permissions_ = input_->permissions();
    if (const Failure f = write_bytes({}); f != Failure::none) {
        return failed(f);
    }
    if (!start_manifest(static_cast<std::int32_t>(count_))) {
        return failed(Failure::manifest);
    }

    // 12 and 13. The pieces, each with its check data; the plain file's own.
    image_ = open_image(&whole_hash_);
    return after_pieces(by_keyword() ? write_keyword_parts() : write_pieces());
}

// The split of a stream: by size only, and what needs the length beforehand is done
// at the end. No source file exists: nothing is backed up, checked against, or
// trashed.
bool Split::stream_manifest_fits(std::int64_t count) const {
    const auto longest_path = static_cast<std::int64_t>(
        std::max(piece_path(count).size(),
                 recovery_paths_.empty() ? std::size_t{0} : recovery_paths_.back().size()));
    return manifest_size_bound(count, static_cast<std::int64_t>(recovery_paths_.size()),
                               longest_path,
                               static_cast<std::int64_t>(source_.size())) <= longest_manifest;
}

CommandOutcome Split::run_stream() {
    if (!by_size() || options().encrypt_pieces) {
        return stop(messages::read_failed);
    }
    for (ByteBuffer& buffer : buffers_) {
        buffer.resize(static_cast<std::size_t>(file_block_size));
    }
    piece_size_ =
        real_to_int64(static_cast<double>(request_.unit_factor) * text_to_number(size_text_));
    if (piece_size_ < 1) {
        return stop(messages::count_wrong);
    }
    const int recovery = options().recovery_pieces;
    recovery_paths_ = recovery_paths_of(request_.save_directory, source_, recovery);
    if (!read_recipient_options(numbered_digits(0))) {
        return stop(messages::join_script_enciphered);
    }
    if (piece_size_ < 1024 && !ask(messages::small_pieces)) {
        return CommandOutcome::stopped;
    }
    manifest_path_ = manifest_path_of(source_);
    if (request_.with_password) {
        std::string refusal;
        password_ = SplitPassword::ask(context_.prompter, request_.key_parameters, refusal);
        if (!password_) {
            return stop(refusal);
        }
    }
    if (!start_manifest(-1)) {
        return failed(Failure::manifest);
    }
    if (password_) {
        image_ = password_->open_image(*request_.input_stream, stream_plain_size_);
        stream_image_ = image_.get();
    } else {
        stream_image_ = request_.input_stream;
    }
    Failure failure = write_stream_pieces();
    wait_for_hashes();
    if (failure == Failure::none && count_ == 0) {
        remove_what_was_written();
        return stop(messages::count_wrong);
    }
    if (failure == Failure::none && stream_names_outgrown_) {
        remove_what_was_written();
        return stop(messages::stream_names_outgrown_head + number_text(last_stream_number()) +
                    messages::stream_names_outgrown_tail);
    }
    if (failure == Failure::none && stream_manifest_outgrown_) {
        remove_what_was_written();
        return stop(messages::count_wrong);
    }
    if (failure == Failure::none && !recovery_count_fits(count_, recovery)) {
        remove_what_was_written();
        return stop(messages::too_many_fragments);
    }
    if (failure == Failure::none && !manifest_->add_value(count_key, number_text(count_))) {
        failure = Failure::manifest;
    }
    return after_pieces(failure);
}

CommandOutcome Split::after_pieces(Failure failure) {
    // No hash may still read the blocks once they are freed or the digests are taken.
    wait_for_hashes();
    if (failure != Failure::none) {
        return failed(failure);
    }
    if (const Failure f = write_recovery(); f != Failure::none) {
        return failed(f);
    }
    if (stream_image_ && password_) {
        whole_size_ = stream_plain_size_;
    } else if (encipher_ || password_) {
        whole_size_ = input_->size();
    }
    const std::string whole_hash = password_ ? password_->whole_hash() : whole_hash_.finish_hex();
    if (const Failure f = write_recipient_files(whole_hash); f != Failure::none) {
        return failed(f);
    }
    // The pieces reach the disk before the manifest names them and the source goes.
    const bool trash_source = options().delete_after_split;
    if (durability_ && trash_source && !durability_->sync()) {
        failed_path_ = written_.empty() ? piece_path(1) : written_.back();
        return failed(Failure::write);
    }
    // Named only now, after every piece and recovery piece is written.
    if (!manifest_->add_value(whole_size_key, number_text(whole_size_)) ||
        !manifest_->add_value(whole_hash_key, whole_hash) || !manifest_->finish()) {
        return failed(Failure::manifest);
    }
    meter_.finish_command(manifest_path_, static_cast<std::int32_t>(count_));
    image_.reset();
    input_.reset();

    // 14. Trash.
    if (trash_source && !stream_image_) {
        context_.desktop.move_to_recycle_bin(source_);
    }

    // 15. The source's folder, where the manifest is.
    if (ask(messages::split_done, QuestionId::open_folder)) {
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

CommandOutcome split_file(const SplitRequest& request, const EngineContext& context) {
    return Split(request, context).run();
}

}  // namespace sundrel
