/*
 * Rebuilds a split file from the pieces its manifest lists, then removes the pieces and the
 * manifest. run reads the header and opens each piece in key order to record its path and size; an
 * enciphered set is then read whole into one buffer and deciphered before any question about the
 * target is asked. The result goes to a staging file beside the target, either from the deciphered
 * span or by copying each piece in turn, and is published over the target; only then are pieces
 * and manifest deleted. Every later open checks the size recorded in the first pass, so a piece
 * that changed in between stops the merge.
 */
#include "engine/merge_command.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "engine/byte_ops.h"
#include "engine/image_cipher.h"
#include "engine/messages.h"
#include "engine/piece_manifest.h"
#include "foundation/byte_buffer.h"
#include "foundation/file_query.h"

namespace sundrel {
namespace {

class Merge {
  public:
    Merge(const std::string& manifest_path, const EngineContext& context)
        : manifest_path_(manifest_path), context_(context) {}

    CommandOutcome run();

  private:
    struct Piece {
        std::string path;
        std::int64_t size = 0;
    };
    // piece_unreadable and failed pick run's message: a piece that can't be reopened or read,
    // against a failure of the output.
    enum class Written { done, piece_unreadable, failed };

    CommandOutcome stop(const char* message) {
        context_.prompter.inform(message, caption_notice, MessageIcon::information);
        return CommandOutcome::stopped;
    }
    bool ask(const std::string& question) {
        return context_.prompter.ask(question, caption_notice, MessageIcon::question);
    }

    bool read_enciphered_image();
    Written write_target(OutputFile& out);
    void delete_pieces_and_manifest();

    const std::string manifest_path_;
    const EngineContext& context_;
    std::string target_;
    std::vector<Piece> pieces_;
    std::int64_t image_length_ = 0;
    ByteBuffer image_;                     // joined pieces, when they must be deciphered
    // Points into image_, so image_ must stay unchanged while this is read; run releases image_
    // only after the target is published.
    std::span<const std::uint8_t> plain_;  // the deciphered image inside image_
    bool deciphered_ = false;
    // run replaces this with the first piece's permissions before staging, since a count below one
    // stops earlier.
    std::uint32_t permissions_ = 0644;
};

// An allocation failure becomes false, so a set too large for memory stops with the read-failed
// message instead of throwing; each piece is read at the running offset and must still have the
// size recorded in run.
bool Merge::read_enciphered_image() {
    try {
        image_.resize(static_cast<std::size_t>(image_length_));
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::int64_t offset = 0;
    for (const Piece& piece : pieces_) {
        auto in = context_.files.open_read(piece.path);
        if (!in || in->size() != piece.size ||
            !in->read_at(
                0, std::span<std::uint8_t>(image_).subspan(static_cast<std::size_t>(offset),
                                                           static_cast<std::size_t>(piece.size)))) {
            return false;
        }
        offset += piece.size;
        context_.desktop.process_pending_events();
    }
    return true;
}

Merge::Written Merge::write_target(OutputFile& out) {
    // A deciphered image is written in one call; otherwise the pieces are streamed in order.
    if (deciphered_) {
        return out.write(plain_) ? Written::done : Written::failed;
    }
    for (const Piece& piece : pieces_) {
        auto in = context_.files.open_read(piece.path);
        if (!in || in->size() != piece.size) {
            return Written::piece_unreadable;
        }
        const CopyResult copied = out.copy_from(*in, 0, piece.size);
        if (copied != CopyResult::copied) {
            // A read failure is blamed on the piece; any other copy result counts as an output
            // failure.
            return copied == CopyResult::read_failed ? Written::piece_unreadable : Written::failed;
        }
        context_.desktop.process_pending_events();
    }
    return Written::done;
}

void Merge::delete_pieces_and_manifest() {
    auto& files = context_.files;
    // The piece paths are read again; a path that names the rebuilt file is kept.
    const PieceManifest manifest = PieceManifest::load(manifest_path_);
    for (std::int32_t n = 1; n <= static_cast<std::int32_t>(pieces_.size()); ++n) {
        const std::string path = manifest.piece_path(n);
        if (!path.empty() && !files.same_file(path, target_)) {
            files.delete_file(path);
        }
    }
    // The manifest is kept when it is the same file as the target, since deleting it would delete
    // the rebuilt file.
    if (!files.same_file(manifest_path_, target_)) {
        files.delete_file(manifest_path_);
    }
}

CommandOutcome Merge::run() {
    // 1 and 2. The header.
    const PieceManifest manifest = PieceManifest::load(manifest_path_);
    const std::int32_t count = manifest.piece_count();
    target_ = manifest.source_path();
    const bool enciphered = manifest.enciphered();
    // A count of zero or less, or no recorded source path, makes the manifest unusable.
    if (count <= 0 || target_.empty()) {
        return stop(messages::manifest_wrong);
    }

    // 3. Every piece, in the order of the key numbers.
    for (std::int32_t n = 1; n <= count; ++n) {
        const std::string path = manifest.piece_path(n);
        if (path.empty()) {
            return stop(messages::manifest_wrong);
        }
        // A missing piece only prompts; if the user goes on, the open below must still succeed or
        // the merge stops.
        if (!file_exists(path) &&
            !ask(messages::piece_missing_head + path + messages::piece_missing_tail)) {
            return CommandOutcome::stopped;
        }
        auto in = context_.files.open_read(path);
        // The running total is checked before adding, so image_length_ never passes longest_image:
        // the first piece that would cross it stops the merge.
        if (!in || image_length_ + in->size() > longest_image) {
            return stop(messages::piece_read_failed);
        }
        if (pieces_.empty()) {
            // A new target is as private as the pieces it is made of.
            permissions_ = in->permissions();
        }
        pieces_.push_back({path, in->size()});
        image_length_ += in->size();
        context_.desktop.process_pending_events();
    }

    // Deciphered before anything is touched, so a failure changes nothing.
    if (enciphered && image_length_ > 0) {
        if (!read_enciphered_image()) {
            return stop(messages::piece_read_failed);
        }
        const DecipheredView view = decrypt_image_in_place(image_, image_password);
        if (!view.valid) {
            return stop(messages::decipher_failed);
        }
        plain_ = view.plain;
        deciphered_ = true;
    }

    // 4. Overwrite question.
    if (file_exists(target_) && !ask(messages::target_exists)) {
        return CommandOutcome::stopped;
    }

    // 5. A target that can't be replaced (a directory, a directory we may not write).
    if (file_exists(target_) && !context_.files.replaceable(target_)) {
        return stop(messages::target_busy);
    }

    // 7. Written beside the target and renamed over it, so an existing target is
    // replaced whole or not at all.
    context_.files.remove_stale_staging(target_);
    auto staged = context_.files.stage(target_, permissions_);
    if (!staged) {
        return stop(messages::target_write_failed);
    }
    const Written written = write_target(staged->output());
    // On a failed write or publish the pieces and manifest are kept.
    if (written != Written::done || !staged->publish(true)) {
        return stop(written == Written::piece_unreadable ? messages::piece_read_failed
                                                         : messages::target_write_failed);
    }
    // The deciphered image is released once published; plain_ is not read after this.
    image_ = ByteBuffer();

    // 8 and 9. Only now that the file is on disk.
    delete_pieces_and_manifest();

    // 10.
    context_.prompter.inform(messages::merge_done, caption_notice, MessageIcon::information);
    return CommandOutcome::completed;
}

}  // namespace

// Each call builds a fresh Merge, so no state carries over between merges.
CommandOutcome merge_from_manifest(const std::string& manifest_path, const EngineContext& context) {
    return Merge(manifest_path, context).run();
}

}  // namespace sundrel
