#include "engine/split_command.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "engine/byte_ops.h"
#include "engine/image_cipher.h"
#include "engine/image_source.h"
#include "engine/messages.h"
#include "engine/piece_manifest.h"
#include "foundation/file_query.h"
#include "foundation/number_text.h"
#include "foundation/path_parts.h"
#include "foundation/text_ops.h"

namespace sundrel {
namespace {

class Split {
  public:
    Split(SplitRequest& request, const EngineContext& context)
        : request_(request), context_(context), source_(request.source_path) {}

    CommandOutcome run();

  private:
    CommandOutcome stop(const std::string& message) {
        context_.prompter.inform(message, caption_notice, MessageIcon::information);
        return CommandOutcome::stopped;
    }
    bool ask(const std::string& question) {
        return context_.prompter.ask(question, caption_notice, MessageIcon::information);
    }
    AppOptions options() const { return context_.options.current_options(); }

    bool read_image();
    bool count_pieces();
    ByteRange piece_range(std::int32_t n) const;
    bool names_source_or_manifest(const std::string& path);

    SplitRequest& request_;
    const EngineContext& context_;
    const std::string source_;

    std::unique_ptr<InputFile> input_;
    ByteBuffer held_;  // the whole image, in a keyword split only
    std::unique_ptr<ImageSource> image_;
    std::int64_t file_length_ = 0;  // F
    std::int32_t count_ = 0;        // N
    std::int32_t piece_size_ = 0;   // S
    std::vector<ByteRange> parts_;
    std::string manifest_path_;
};

bool Split::read_image() {
    input_ = source_.empty() ? nullptr : context_.files.open_read(source_);
    if (!input_ || input_->size() > longest_image) {
        return false;
    }
    if (request_.mode == static_cast<std::int32_t>(SplitModeIndex::by_keyword)) {
        // The keyword is searched in the image, so this mode holds it in memory.
        try {
            held_.resize(static_cast<std::size_t>(input_->size()));
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (!input_->read_at(0, held_)) {
            return false;
        }
    }
    return true;
}

bool Split::count_pieces() {
    const double f = static_cast<double>(file_length_);
    switch (request_.mode) {
        case static_cast<std::int32_t>(SplitModeIndex::by_count):
            count_ = real_to_int(text_to_number(request_.count_text));
            break;
        case static_cast<std::int32_t>(SplitModeIndex::by_size):
            piece_size_ = real_to_int(static_cast<double>(request_.unit_factor) *
                                      text_to_number(request_.size_text));
            // A size of 0 divides to infinity or NaN, which counts as 0 pieces.
            count_ = real_to_int(f / static_cast<double>(piece_size_));
            break;
        case static_cast<std::int32_t>(SplitModeIndex::by_keyword):
            parts_ = keyword_ranges(held_, text_to_bytes(request_.keyword));
            count_ = static_cast<std::int32_t>(parts_.size());
            return count_ != 0;
        default:
            break;
    }
    return true;
}

ByteRange Split::piece_range(std::int32_t n) const {
    if (request_.mode == static_cast<std::int32_t>(SplitModeIndex::by_keyword)) {
        return parts_[static_cast<std::size_t>(n - 1)];
    }
    const std::int64_t length = image_->length();
    const std::int64_t offset = std::min<std::int64_t>(std::int64_t{n - 1} * piece_size_, length);
    // The last piece takes the rest of the image, so it is written once.
    const std::int64_t size =
        n == count_ ? length - offset : std::min<std::int64_t>(piece_size_, length - offset);
    return {offset, size};
}

bool Split::names_source_or_manifest(const std::string& path) {
    auto& files = context_.files;
    return path == source_ || path == manifest_path_ || files.same_file(path, source_) ||
           files.same_file(path, manifest_path_);
}

CommandOutcome Split::run() {
    // 1. The number boxes show what the split will use.
    request_.count_text = normalise_number_text(request_.count_text);
    request_.size_text = normalise_number_text(request_.size_text);

    // 2. Backup, before the source is read and before every check.
    if (options().backup_before_split) {
        context_.backup.make_backup(source_);
    }

    // 3. Read.
    if (!read_image()) {
        return stop(messages::read_failed);
    }

    // 4. Encipher.
    const bool encipher = options().encrypt_pieces;
    if (request_.mode == static_cast<std::int32_t>(SplitModeIndex::by_keyword)) {
        if (encipher) {
            held_ = encrypt_image(held_, image_password);
        }
        image_ = memory_image(held_);
    } else {
        image_ = encipher ? enciphered_file_image(*input_) : file_image(*input_);
    }

    // 5. File size.
    file_length_ = file_size(source_);
    if (file_length_ < 0 || file_length_ > longest_image) {
        return stop(messages::size_wrong);
    }

    // 6. Count and size.
    bool counted = false;
    try {
        counted = count_pieces();
    } catch (const std::bad_alloc&) {
        // Too many keyword parts to list: the image can't be handled.
        return stop(messages::read_failed);
    }
    if (!counted) {
        return stop(messages::keyword_head + request_.keyword + messages::keyword_tail);
    }

    // 7. Count check.
    if (request_.mode != static_cast<std::int32_t>(SplitModeIndex::by_keyword) &&
        (count_ > file_length_ || count_ < 1)) {
        return stop(messages::count_wrong);
    }

    // 8. One-piece check.
    if (count_ == 1 && image_->length() == file_length_) {
        return stop(messages::single_piece);
    }

    // 9. Piece size by count.
    if (request_.mode == static_cast<std::int32_t>(SplitModeIndex::by_count)) {
        piece_size_ = real_to_int(static_cast<double>(file_length_) / static_cast<double>(count_));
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
    // Every piece path is checked, and the first piece opened, before the manifest is
    // emptied: a split that can't write its pieces leaves an earlier manifest whole.
    for (std::int32_t n = 1; n <= count_; ++n) {
        const std::string path = piece_path_of(request_.save_directory, source_, n);
        if (names_source_or_manifest(path)) {
            return stop(messages::piece_is_source_head + path + messages::piece_is_source_tail);
        }
    }
    // Pieces and manifest are as private as the source.
    const std::uint32_t permissions = input_->permissions();
    const std::string first_path = piece_path_of(request_.save_directory, source_, 1);
    auto first_piece = context_.files.create(first_path, permissions);
    if (!first_piece) {
        return stop(messages::piece_write_head + first_path + messages::piece_write_tail);
    }
    auto manifest = ManifestWriter::start(context_.files, manifest_path_, permissions, count_,
                                          source_, encipher);
    if (!manifest) {
        return stop(messages::manifest_write_failed);
    }

    // 12 and 13. Pieces, the last one with the rest of the image.
    for (std::int32_t n = 1; n <= count_; ++n) {
        const ByteRange range = piece_range(n);
        const std::string path = piece_path_of(request_.save_directory, source_, n);
        auto piece = n == 1 ? std::move(first_piece) : context_.files.create(path, permissions);
        auto result = ImageSource::Result::write_failed;
        if (piece) {
            result = image_->write_range(*piece, range.offset, range.length);
            if (result == ImageSource::Result::written && !piece->finish(false)) {
                result = ImageSource::Result::write_failed;
            }
        }
        if (result == ImageSource::Result::read_failed) {
            return stop(messages::read_failed);
        }
        if (result == ImageSource::Result::write_failed) {
            return stop(messages::piece_write_head + path + messages::piece_write_tail);
        }
        if (options().write_piece_paths && !manifest->add_piece(n, path)) {
            return stop(messages::manifest_write_failed);
        }
        context_.desktop.process_pending_events();
    }
    if (!manifest->finish()) {
        return stop(messages::manifest_write_failed);
    }
    image_.reset();
    input_.reset();
    held_ = ByteBuffer();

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
