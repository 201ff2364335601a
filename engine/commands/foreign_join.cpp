#include "engine/commands/foreign_join.h"

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/base/command_voice.h"
#include "engine/base/file_error.h"
#include "engine/base/file_group.h"
#include "engine/base/foreign_messages.h"
#include "engine/base/messages.h"
#include "engine/base/progress_meter.h"
#include "engine/commands/join_target.h"
#include "engine/commands/set_checker.h"
#include "engine/commands/set_cleanup.h"
#include "engine/manifest/foreign_set.h"
#include "engine/manifest/manifest_paths.h"
#include "engine/manifest/naming.h"
#include "engine/manifest/piece_manifest.h"
#include "engine/manifest/set_check_data.h"
#include "engine/stream/piece_streamer.h"
#include "foundation/path_parts.h"
#include "foundation/text_ops.h"

namespace sundrel {
namespace {

class ForeignJoin : CommandVoice {
  public:
    ForeignJoin(const ForeignJoinRequest& request, const EngineContext& context)
        : CommandVoice(context.prompter, MessageIcon::question),
          request_(request),
          context_(context),
          meter_(context.progress, context.cancel) {}

    CommandOutcome run();

  private:
    std::optional<CommandOutcome> read_set();
    std::string target_path() const;
    bool names_own_file(const std::string& path);
    std::optional<CommandOutcome> plan_target(JoinTarget& target);
    std::optional<CommandOutcome> join(StagedFile& staged);
    void dispose_pieces();

    const ForeignJoinRequest& request_;
    const EngineContext& context_;
    ProgressMeter meter_;
    ForeignSet set_;
    std::string target_;
    SetCheckData check_;
};

std::string ForeignJoin::target_path() const {
    if (request_.target.empty()) {
        return set_.target;
    }
    if (is_folder(context_.files, request_.target)) {
        return ensure_trailing_backslash(request_.target) + file_name_of(set_.target);
    }
    return request_.target;
}

// The joined file must not take the place of a piece or of check data it is checked with.
bool ForeignJoin::names_own_file(const std::string& path) {
    FileGroup own(context_.files);
    for (const std::string& piece : set_.pieces) {
        own.add(piece);
    }
    for (const std::string& check : check_.used) {
        own.add(check);
    }
    return own.names_one(path);
}

// Every piece must be there to be joined: the sizes added up, and room for the file.
std::optional<CommandOutcome> ForeignJoin::plan_target(JoinTarget& target) {
    const auto ended =
        target.plan(set_.pieces.size(), [this](std::size_t index) { return set_.pieces[index]; },
                    [this](const std::string& piece) -> std::optional<CommandOutcome> {
            return stop(entry_exists(context_.files, piece)
                            ? std::string(messages::piece_read_failed)
                            : messages::set_gap_head + piece + messages::set_gap_tail);
        });
    if (ended) {
        return ended;
    }
    meter_.set_total(target.total());
    return target.check_room();
}

std::optional<CommandOutcome> ForeignJoin::join(StagedFile& staged) {
    OutputFile& out = staged.output();
    // Only the checksums some line asks for are computed: a .sfv costs a CRC32, not a
    // SHA-256 of the whole file as well.
    SetChecker checker(check_);
    PieceStreamer streamer(context_.files, meter_);
    std::int64_t size = 0;
    const auto pieces = static_cast<std::int32_t>(set_.pieces.size());
    for (std::int32_t n = 1; n <= pieces; ++n) {
        const auto index = static_cast<std::size_t>(n - 1);
        const std::string& piece = set_.pieces[index];
        meter_.set_step(ProgressStep::joining, n, pieces);
        checker.begin_piece(index);
        const PieceState state =
            streamer.stream({piece, std::nullopt}, [&](std::span<const std::uint8_t> bytes) {
                checker.update(bytes);
                size += static_cast<std::int64_t>(bytes.size());
                return out.write(bytes);
            });
        switch (state) {
            case PieceState::intact:
            case PieceState::unchecked:
                break;
            case PieceState::missing:
                return stop(messages::set_gap_head + piece + messages::set_gap_tail);
            case PieceState::unreadable:
            case PieceState::wrong_size:
            case PieceState::damaged:
                return stop(messages::piece_read_failed);
            case PieceState::sink_failed:
                return stop(messages::target_write_failed);
            case PieceState::cancelled:
                return CommandOutcome::cancelled;
        }
        if (!checker.end_piece(streamer.last_hash())) {
            return stop(messages::piece_damaged_head + piece + messages::piece_damaged_tail);
        }
    }
    if (!checker.whole_matches(size)) {
        return stop(messages::whole_mismatch);
    }
    return std::nullopt;
}

void ForeignJoin::dispose_pieces() {
    if (request_.disposal == PieceDisposal::keep ||
        (request_.disposal == PieceDisposal::ask && !ask(messages::remove_set_pieces))) {
        return;
    }
    auto& files = context_.files;
    for (std::size_t i = 0; i < set_.pieces.size(); ++i) {
        const std::string& piece = set_.pieces[i];
        if (files.same_file(piece, target_)) {
            continue;
        }
        // Only a line of its own proves a file is this piece; the rest can be taken back.
        discard_set_file(files, context_.desktop, piece, check_.piece_checked(i));
    }
}

// The set the piece belongs to, whole, with its target and the check data it is joined
// against; nothing when the join can go on.
std::optional<CommandOutcome> ForeignJoin::read_set() {
    // Check data may name pieces that are lost: they count in finding a hole.
    const FolderCheckFiles check_files =
        read_check_files(context_.files, directory_of(request_.piece_path));
    auto set = recognise_set(context_.files, request_.piece_path, names_mentioned(check_files));
    if (!set) {
        return stop(messages::manifest_wrong);
    }
    set_ = std::move(*set);
    // A hole is never joined over: nothing to ask.
    if (!set_.gap.empty()) {
        return stop(messages::set_gap_head + set_.gap + messages::set_gap_tail);
    }
    target_ = target_path();
    check_ = gather_set_check_data(check_files, set_, target_);
    for (const std::string& path : check_.malformed) {
        context_.prompter.inform(
            messages::check_file_malformed_head + path + messages::check_file_malformed_tail,
            caption_notice, MessageIcon::information);
    }
    if (names_own_file(target_)) {
        return stop(messages::target_is_piece_head + target_ + messages::target_is_piece_tail);
    }
    return std::nullopt;
}

CommandOutcome ForeignJoin::run() {
    clear_file_error();
    meter_.set_step(ProgressStep::checking);
    if (const auto ended = read_set()) {
        return *ended;
    }
    JoinTarget target(target_, context_);
    if (const auto ended = target.agree_place(set_.folder)) {
        return *ended;
    }
    if (const auto ended = plan_target(target)) {
        return *ended;
    }
    // Written where nobody sees it, checked, and only then put in place.
    auto staged = target.stage();
    if (!staged) {
        return CommandOutcome::stopped;
    }
    if (const auto ended = join(*staged)) {
        return *ended;
    }
    if (const auto ended = target.publish(std::move(staged))) {
        return *ended;
    }
    meter_.finish();

    dispose_pieces();
    context_.prompter.inform(messages::merge_done, caption_notice, MessageIcon::information);
    return CommandOutcome::completed;
}

}  // namespace

bool is_foreign_piece(FileSystem& files, const std::string& path) {
    if (ascii_lower(extension_of(path)) == manifest_extension) {
        return false;
    }
    const auto set = recognise_set(files, path);
    // Our own pieces with their manifest beside them are merged through it, with its
    // check data, or not at all.
    return set && !(set->style == SetStyle::own_numbered &&
                    entry_exists(files, manifest_path_of(set->target)));
}

std::optional<std::string> own_manifest_of_piece(FileSystem& files, const std::string& path) {
    if (ascii_lower(extension_of(path)) == manifest_extension) {
        return std::nullopt;
    }
    const auto set = recognise_set(files, path);
    if (!set || set->style != SetStyle::own_numbered) {
        return std::nullopt;
    }
    std::string manifest = manifest_path_of(set->target);
    if (!entry_exists(files, manifest)) {
        return std::nullopt;
    }
    return manifest;
}

CommandOutcome join_foreign_set(const ForeignJoinRequest& request, const EngineContext& context) {
    return ForeignJoin(request, context).run();
}

}  // namespace sundrel
