#include "engine/commands/merge_command.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/base/command_voice.h"
#include "engine/base/file_error.h"
#include "engine/base/file_group.h"
#include "engine/base/messages.h"
#include "engine/base/progress_meter.h"
#include "engine/cipher/deciphering_target.h"
#include "engine/commands/join_target.h"
#include "engine/commands/merge_piece_source.h"
#include "engine/commands/merge_plan.h"
#include "engine/commands/merge_recovery.h"
#include "engine/commands/set_cleanup.h"
#include "engine/manifest/check_data.h"
#include "engine/manifest/manifest_paths.h"
#include "engine/manifest/piece_manifest.h"
#include "engine/password/decrypting_target.h"
#include "engine/password/keyed_file_check.h"
#include "engine/password/password_unlock.h"
#include "engine/recovery/recovery_set.h"
#include "engine/stream/piece_streamer.h"
#include "engine/stream/target_sink.h"

namespace sundrel {
namespace {

class Merge : CommandVoice {
  public:
    Merge(const std::string& manifest_path, const EngineContext& context,
          OutputFile* stream = nullptr)
        : CommandVoice(context.prompter, MessageIcon::question),
          requested_path_(manifest_path),
          context_(context),
          stream_(stream),
          meter_(context.progress, context.cancel) {}

    CommandOutcome run();

  private:
    // How a join through one source ended: every piece joined and the file checked; a
    // piece lost that the recovery pieces may rebuild (nothing told yet); or the
    // command over with `outcome`.
    struct JoinEnd {
        enum class Kind { whole, piece_lost, over } kind = Kind::whole;
        CommandOutcome outcome = CommandOutcome::completed;
        std::int32_t lost_index = 0;
        PieceState lost_state = PieceState::intact;
    };
    // A join into a staged file, and the file when it was made.
    struct StagedJoin {
        std::unique_ptr<StagedFile> staged;
        JoinEnd end;
    };

    bool read_manifest();
    std::optional<CommandOutcome> unlock();
    bool finished_before();
    std::optional<CommandOutcome> plan_target(JoinTarget& target);
    std::optional<CommandOutcome> open_rebuilt(bool may_presume);
    void note_found_files();
    CommandOutcome join_to_file(JoinTarget& target, MergePieceSource& source,
                                bool pieces_as_they_are);
    StagedJoin join_staged(JoinTarget& target, MergePieceSource& source, bool may_rebuild);
    JoinEnd join_pieces(TargetSink& sink, MergePieceSource& source, bool may_rebuild,
                        Digest* whole);
    JoinEnd over(CommandOutcome outcome) { return {JoinEnd::Kind::over, outcome}; }
    // A plain target's hash is taken by the reader on its hashing thread into `whole`;
    // the others hash what they decipher or decrypt themselves.
    std::unique_ptr<TargetSink> sink_for(OutputFile& out, std::int64_t total, Sha256& whole);
    bool whole_hashed_by_reader() const { return !key_ && !plan_.enciphered; }
    CommandOutcome join_to_stream(MergePieceSource& source);
    // The pieces and the manifest go, as the list read at the start has them: the
    // manifest is not read again.
    CommandOutcome done(const std::string& note);

    const std::string requested_path_;
    const EngineContext& context_;
    // Standard output or another stream instead of the target file; null for the file.
    OutputFile* const stream_;
    ProgressMeter meter_;
    MergePlan plan_;
    std::optional<PasswordKey> key_;  // a password split's, once the password fits
    std::unique_ptr<MergeRecovery> recovery_;
    std::unique_ptr<RebuiltPieces> rebuilt_;  // once open_rebuilt() found the set repairable
    // The pieces and recovery pieces, with what this run found of their bytes.
    std::vector<ListedFile> listed_;
};

bool Merge::read_manifest() {
    auto plan = plan_merge(context_.files, requested_path_);
    if (!plan) {
        return false;
    }
    plan_ = std::move(*plan);
    listed_ = listed_files_of(plan_);
    recovery_ = std::make_unique<MergeRecovery>(plan_, context_.files, meter_);
    // The rebuilt file must not take the place of what it is rebuilt from. Each file
    // of the set is asked about the target, not the target about a list of them all.
    FileGroup target(context_.files);
    target.add(plan_.target);
    if (target.names_one(plan_.manifest_path)) {
        return false;
    }
    for (std::size_t i = 0; i < plan_.pieces.size(); ++i) {
        if (target.names_one(plan_.pieces.path(i))) {
            return false;
        }
    }
    for (const FileCheckEntry& piece : plan_.recovery) {
        if (target.names_one(piece.path)) {
            return false;
        }
    }
    return true;
}

// Before anything else, so that a wrong password changes nothing.
std::optional<CommandOutcome> Merge::unlock() {
    if (!plan_.password) {
        return std::nullopt;
    }
    std::string refusal;
    key_ = unlock_password(context_.prompter, *plan_.password, refusal);
    if (!key_) {
        return stop(refusal);
    }
    return std::nullopt;
}

// A merge that was stopped after its file was in place: the file is whole, only the
// pieces and the manifest are left to remove.
bool Merge::finished_before() {
    if (!plan_.check || !entry_exists(context_.files, plan_.target)) {
        return false;
    }
    if (key_) {
        return keyed_file_matches(context_.files, meter_, plan_.target, plan_.check->whole, *key_);
    }
    PieceStreamer streamer(context_.files, meter_);
    const PieceState state = streamer.stream({plan_.target, plan_.check->whole},
                                             [](std::span<const std::uint8_t>) { return true; });
    return state == PieceState::intact;
}

// The pieces' sizes added up, a question for each missing one where nothing can
// rebuild it, and room for the file.
std::optional<CommandOutcome> Merge::plan_target(JoinTarget& target) {
    const auto ended = target.plan(
        plan_.pieces.size(), [this](std::size_t index) { return plan_.pieces.path(index); },
        [this](const std::string& path) -> std::optional<CommandOutcome> {
            // With recovery pieces a lost piece is rebuilt or the merge stops: nothing
            // to ask.
            if (!recovery_->available() && !entry_exists(context_.files, path) &&
                !ask(messages::piece_missing_head + path + messages::piece_missing_tail)) {
                return CommandOutcome::stopped;
            }
            return std::nullopt;
        });
    if (ended) {
        return ended;
    }
    meter_.set_total(target.total());
    return stream_ ? std::nullopt : target.check_room();
}

// Gets the pieces rebuilt from the recovery pieces ready, the set checked first unless
// `may_presume`; nothing when they are.
std::optional<CommandOutcome> Merge::open_rebuilt(bool may_presume) {
    switch (recovery_->open_rebuilt(may_presume)) {
        case MergeRecovery::Opened::ready:
            break;
        case MergeRecovery::Opened::not_repairable:
            return stop(messages::unrepairable_head + recovery_->failed_path() +
                        messages::unrepairable_tail);
        case MergeRecovery::Opened::read_failed:
            return stop(messages::piece_read_failed);
        case MergeRecovery::Opened::cancelled:
            return CommandOutcome::cancelled;
    }
    rebuilt_ = std::make_unique<RebuiltPieces>(*recovery_, meter_);
    meter_.restart(rebuilt_->total());
    return std::nullopt;
}

// What a rebuilt join found stands for every file of the set.
void Merge::note_found_files() {
    if (const auto& check = recovery_->last_check()) {
        for (int i = 0; i < check->fragment_count(); ++i) {
            listed_[static_cast<std::size_t>(i)].matched = check->fragment(i) == PieceState::intact;
        }
    }
}

// Written where nobody sees it, checked, and only then put in place.
CommandOutcome Merge::join_to_file(JoinTarget& target, MergePieceSource& source,
                                   bool pieces_as_they_are) {
    StagedJoin joined = join_staged(
        target, source, pieces_as_they_are ? recovery_->available() : recovery_->presumed());
    if (joined.end.kind == JoinEnd::Kind::piece_lost && pieces_as_they_are) {
        // A piece turned out lost on the way: the join starts again from the pieces
        // rebuilt, the ones before it known intact.
        joined.staged.reset();
        recovery_->note_lost_piece(joined.end.lost_index, joined.end.lost_state);
        if (const auto ended = open_rebuilt(true)) {
            return *ended;
        }
        joined = join_staged(target, *rebuilt_, recovery_->presumed());
    }
    if (joined.end.kind == JoinEnd::Kind::piece_lost) {
        // A file presumed intact was not: the set is checked and the join starts again,
        // nothing of the first try kept.
        joined.staged.reset();
        recovery_->distrust();
        if (const auto ended = open_rebuilt(false)) {
            return *ended;
        }
        joined = join_staged(target, *rebuilt_, false);
    }
    if (joined.end.kind == JoinEnd::Kind::over) {
        return joined.end.outcome;
    }
    note_found_files();
    if (const auto ended = target.publish(std::move(joined.staged))) {
        return *ended;
    }
    return done(recovery_->repair_note());
}

Merge::StagedJoin Merge::join_staged(JoinTarget& target, MergePieceSource& source,
                                     bool may_rebuild) {
    StagedJoin joined;
    joined.staged = target.stage();
    if (!joined.staged) {
        joined.end = over(CommandOutcome::stopped);
        return joined;
    }
    Sha256 whole;
    auto sink = sink_for(joined.staged->output(), source.total(), whole);
    joined.end =
        join_pieces(*sink, source, may_rebuild, whole_hashed_by_reader() ? &whole : nullptr);
    return joined;
}

std::unique_ptr<TargetSink> Merge::sink_for(OutputFile& out, std::int64_t total, Sha256& whole) {
    return key_               ? decrypting_target(out, *key_)
           : plan_.enciphered ? deciphering_target(out, total)
                              : plain_target(out, &whole);
}

// The joined file goes out as it is checked: what was written can't be taken back, so
// a mismatch found later is told after the bytes, and nothing is ever removed.
CommandOutcome Merge::join_to_stream(MergePieceSource& source) {
    Sha256 whole;
    auto sink = sink_for(*stream_, source.total(), whole);
    // A stream can't start again: what went out stays out.
    if (const JoinEnd ended =
            join_pieces(*sink, source, false, whole_hashed_by_reader() ? &whole : nullptr);
        ended.kind == JoinEnd::Kind::over) {
        return ended.outcome;
    }
    if (!stream_->finish(false)) {
        return stop(messages::target_write_failed);
    }
    meter_.finish();
    context_.prompter.inform(messages::merge_done, caption_notice, MessageIcon::information);
    return CommandOutcome::completed;
}

Merge::JoinEnd Merge::join_pieces(TargetSink& sink, MergePieceSource& source, bool may_rebuild,
                                  Digest* whole) {
    const auto pieces = static_cast<std::int32_t>(plan_.pieces.size());
    for (std::int32_t n = 1; n <= pieces; ++n) {
        meter_.set_step(ProgressStep::joining, n, pieces);
        const PieceState state = source.stream(
            n - 1, [&sink](std::span<const std::uint8_t> bytes) { return sink.accept(bytes); },
            whole);
        switch (state) {
            case PieceState::intact:
            case PieceState::unchecked:
                break;
            case PieceState::missing:
            case PieceState::unreadable:
            case PieceState::wrong_size:
            case PieceState::damaged:
                if (may_rebuild) {
                    return {JoinEnd::Kind::piece_lost, CommandOutcome::completed, n - 1, state};
                }
                if (state == PieceState::missing || state == PieceState::unreadable) {
                    return over(stop(messages::piece_read_failed));
                }
                return over(stop(messages::piece_damaged_head +
                                 plan_.pieces.path(static_cast<std::size_t>(n - 1)) +
                                 messages::piece_damaged_tail));
            case PieceState::sink_failed:
                return over(stop(messages::target_write_failed));
            case PieceState::cancelled:
                return over(CommandOutcome::cancelled);
        }
    }
    if (plan_.enciphered) {
        meter_.set_step(ProgressStep::deciphering);
    }
    if (!sink.finish()) {
        return over(stop(messages::target_write_failed));
    }
    if (sink.undecipherable()) {
        // The password stream authenticates every byte: a failure is another file.
        return over(stop(key_ ? messages::whole_mismatch : messages::decipher_failed));
    }
    if (plan_.check && (sink.plain_size() != plan_.check->whole.size ||
                        sink.plain_hash() != plan_.check->whole.hash)) {
        return over(stop(messages::whole_mismatch));
    }
    return {};
}

CommandOutcome Merge::done(const std::string& note) {
    remove_set(plan_, listed_, context_.files, context_.desktop, context_.prompter);
    meter_.finish_command(plan_.target);
    context_.prompter.inform(messages::merge_done + note, caption_notice, MessageIcon::information);
    return CommandOutcome::completed;
}

CommandOutcome Merge::run() {
    clear_file_error();
    meter_.set_step(ProgressStep::checking);
    // Every path is resolved before any question.
    if (!read_manifest()) {
        return stop(messages::manifest_wrong);
    }
    if (const auto refused = unlock()) {
        return *refused;
    }
    if (!stream_ && finished_before()) {
        return done({});
    }
    JoinTarget target(plan_.target, context_);
    if (!stream_) {
        if (const auto ended = target.agree_place(plan_.folder)) {
            return *ended;
        }
    }
    if (const auto ended = plan_target(target)) {
        return *ended;
    }

    // The source is picked here: the pieces as they are, or, when the manifest records
    // recovery pieces and some pieces are seen lost before any is read, the pieces
    // rebuilt.
    PiecesAsTheyAre as_they_are(plan_, listed_, context_.files, meter_, target.total());
    MergePieceSource* source = &as_they_are;
    if (!recovery_->pieces_in_place()) {
        // A stream can't start again: what it rebuilds from is checked first.
        if (const auto ended = open_rebuilt(!stream_)) {
            return *ended;
        }
        source = rebuilt_.get();
    }
    if (stream_) {
        return join_to_stream(*source);
    }
    return join_to_file(target, *source, source == &as_they_are);
}

}  // namespace

CommandOutcome merge_from_manifest(const std::string& manifest_path, const EngineContext& context) {
    return Merge(manifest_path, context).run();
}

CommandOutcome merge_to_stream(const std::string& manifest_path, OutputFile& out,
                               const EngineContext& context) {
    return Merge(manifest_path, context, &out).run();
}

}  // namespace sundrel
