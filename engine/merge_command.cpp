#include "engine/merge_command.h"

#include <unistd.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/check_data.h"
#include "engine/manifest_paths.h"
#include "engine/messages.h"
#include "engine/piece_manifest.h"
#include "engine/piece_streamer.h"
#include "engine/progress_meter.h"
#include "engine/target_sink.h"
#include "foundation/path_parts.h"

namespace sundrel {
namespace {

std::string absolute_manifest_path(const std::string& path) {
    if (path.empty() || path.front() == '/') {
        return path;
    }
    char directory[4096];
    if (::getcwd(directory, sizeof directory) == nullptr) {
        return path;
    }
    return std::string(directory) + "/" + path;
}

class Merge {
  public:
    Merge(const std::string& manifest_path, const EngineContext& context)
        : manifest_path_(absolute_manifest_path(manifest_path)),
          folder_(directory_of(manifest_path_)),
          context_(context),
          meter_(context.progress, context.cancel) {}

    CommandOutcome run();

  private:
    CommandOutcome stop(const std::string& message) {
        context_.prompter.inform(message, caption_notice, MessageIcon::information);
        return CommandOutcome::stopped;
    }
    bool ask(const std::string& question) {
        return context_.prompter.ask(question, caption_notice, MessageIcon::question);
    }

    bool read_manifest();
    bool names_manifest_or_piece(const std::string& path);
    bool finished_before();
    std::optional<CommandOutcome> join_pieces(TargetSink& sink);
    void remove_pieces_and_manifest(bool only_intact);

    const std::string manifest_path_;
    const std::string folder_;
    const EngineContext& context_;
    ProgressMeter meter_;
    std::string target_;
    bool enciphered_ = false;
    std::optional<CheckData> check_;
    std::vector<PieceEntry> pieces_;
};

bool Merge::read_manifest() {
    const PieceManifest manifest = PieceManifest::load(manifest_path_);
    const std::int32_t count = manifest.piece_count();
    const std::string recorded_target = manifest.source_path();
    enciphered_ = manifest.enciphered();
    if (count <= 0 || recorded_target.empty()) {
        return false;
    }
    target_ = resolve_target_path(recorded_target, folder_);
    check_ = read_check_data(manifest, count);
    for (std::int32_t n = 1; n <= count; ++n) {
        const std::string recorded = manifest.piece_path(n);
        std::string path = recorded.empty() ? std::string() : resolve_piece_path(recorded, folder_);
        if (path.empty()) {
            return false;
        }
        std::optional<FileCheck> expected;
        if (check_) {
            expected = check_->pieces[static_cast<std::size_t>(n - 1)];
        }
        pieces_.push_back({std::move(path), std::move(expected)});
    }
    // The rebuilt file must not take the place of what it is rebuilt from.
    return !target_.empty() && !names_manifest_or_piece(target_);
}

bool Merge::names_manifest_or_piece(const std::string& path) {
    auto& files = context_.files;
    if (path == manifest_path_ || files.same_file(path, manifest_path_)) {
        return true;
    }
    for (const PieceEntry& piece : pieces_) {
        if (path == piece.path || files.same_file(path, piece.path)) {
            return true;
        }
    }
    return false;
}

// A merge that was stopped after its file was in place: the file is whole, only the
// pieces and the manifest are left to remove.
bool Merge::finished_before() {
    if (!check_ || !entry_exists(target_)) {
        return false;
    }
    PieceStreamer streamer(context_.files, meter_);
    const PieceState state = streamer.stream({target_, check_->whole},
                                             [](std::span<const std::uint8_t>) { return true; });
    return state == PieceState::intact;
}

std::optional<CommandOutcome> Merge::join_pieces(TargetSink& sink) {
    PieceStreamer streamer(context_.files, meter_);
    const auto pieces = static_cast<std::int32_t>(pieces_.size());
    for (std::int32_t n = 1; n <= pieces; ++n) {
        const PieceEntry& piece = pieces_[static_cast<std::size_t>(n - 1)];
        meter_.set_step(ProgressStep::joining, n, pieces);
        const PieceState state = streamer.stream(
            piece, [&sink](std::span<const std::uint8_t> bytes) { return sink.accept(bytes); });
        switch (state) {
            case PieceState::intact:
            case PieceState::unchecked:
                break;
            case PieceState::missing:
            case PieceState::unreadable:
                return stop(messages::piece_read_failed);
            case PieceState::wrong_size:
            case PieceState::damaged:
                return stop(messages::piece_damaged_head + piece.path +
                            messages::piece_damaged_tail);
            case PieceState::sink_failed:
                return stop(messages::target_write_failed);
            case PieceState::cancelled:
                return CommandOutcome::cancelled;
        }
    }
    if (enciphered_) {
        meter_.set_step(ProgressStep::deciphering);
    }
    if (!sink.finish()) {
        return stop(messages::target_write_failed);
    }
    if (sink.undecipherable()) {
        return stop(messages::decipher_failed);
    }
    if (check_ &&
        (sink.plain_size() != check_->whole.size || sink.plain_hash() != check_->whole.hash)) {
        return stop(messages::whole_mismatch);
    }
    return std::nullopt;
}

void Merge::remove_pieces_and_manifest(bool only_intact) {
    auto& files = context_.files;
    PieceStreamer streamer(files, meter_);
    // Without check data nothing proves these are pieces: they go where the user can
    // take them back from.
    const auto remove = [this, &files](const std::string& path) {
        if (files.same_file(path, target_)) {
            return;
        }
        if (check_) {
            files.delete_file(path);
        } else {
            context_.desktop.move_to_recycle_bin(path);
        }
    };
    for (const PieceEntry& piece : pieces_) {
        if (only_intact && streamer.stream(piece, [](std::span<const std::uint8_t>) {
                return true;
            }) != PieceState::intact) {
            continue;
        }
        remove(piece.path);
    }
    remove(manifest_path_);
}

CommandOutcome Merge::run() {
    meter_.set_step(ProgressStep::checking);
    // Every path is resolved before any question.
    if (!read_manifest()) {
        return stop(messages::manifest_wrong);
    }

    if (finished_before()) {
        remove_pieces_and_manifest(true);
        context_.prompter.inform(messages::merge_done, caption_notice, MessageIcon::information);
        return CommandOutcome::completed;
    }

    if (!lies_within(target_, folder_) &&
        !ask(messages::outside_folder_head + target_ + messages::outside_folder_tail)) {
        return CommandOutcome::stopped;
    }

    std::int64_t total = 0;
    std::uint32_t permissions = 0644;
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
        const std::string& path = pieces_[i].path;
        if (!entry_exists(path) &&
            !ask(messages::piece_missing_head + path + messages::piece_missing_tail)) {
            return CommandOutcome::stopped;
        }
        if (auto in = context_.files.open_read(path)) {
            total += in->size();
            if (i == 0) {
                // A new target is as private as the pieces it is made of.
                permissions = in->permissions();
            }
        }
    }
    meter_.set_total(total);

    // Written where nobody sees it, checked, and only then put in place.
    context_.files.remove_stale_staging(target_);
    auto staged = context_.files.stage(target_, permissions);
    if (!staged) {
        return stop(messages::target_write_failed);
    }
    auto sink =
        enciphered_ ? deciphering_target(staged->output(), total) : plain_target(staged->output());
    if (const auto ended = join_pieces(*sink)) {
        return *ended;
    }

    const bool exists = entry_exists(target_);
    if (exists && !ask(messages::target_named_head + target_ + messages::target_named_tail)) {
        return CommandOutcome::stopped;
    }
    if (exists && !context_.files.replaceable(target_)) {
        return stop(messages::target_busy);
    }
    if (!staged->publish(exists)) {
        return stop(messages::target_write_failed);
    }
    staged.reset();

    // The list read at the start: the manifest is not read again.
    remove_pieces_and_manifest(false);
    meter_.finish();
    context_.prompter.inform(messages::merge_done, caption_notice, MessageIcon::information);
    return CommandOutcome::completed;
}

}  // namespace

CommandOutcome merge_from_manifest(const std::string& manifest_path, const EngineContext& context) {
    return Merge(manifest_path, context).run();
}

}  // namespace sundrel
