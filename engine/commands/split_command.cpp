#include "engine/commands/split_command.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/command_voice.h"
#include "engine/base/file_error.h"
#include "engine/base/file_group.h"
#include "engine/base/messages.h"
#include "engine/base/progress_meter.h"
#include "engine/base/room_check.h"
#include "engine/base/step_failure.h"
#include "engine/cipher/enciphered_file_stream.h"
#include "engine/commands/piece_writer.h"
#include "engine/commands/source_backup.h"
#include "engine/commands/split_feeders.h"
#include "engine/commands/split_finish.h"
#include "engine/commands/split_plan.h"
#include "engine/commands/split_recovery_pass.h"
#include "engine/commands/split_undo.h"
#include "engine/manifest/piece_manifest.h"
#include "engine/password/split_password.h"
#include "engine/recovery/split_recovery.h"
#include "engine/stream/image_stream.h"
#include "foundation/number_text.h"

namespace sundrel {
namespace {

// One split: the steps in their order, over the plan, the piece writer, the feeders and
// the finish. Everything it writes is listed with the undo, which removes it again
// unless the manifest is named.
class Split : CommandVoice {
  public:
    Split(const SplitRequest& request, const EngineContext& context)
        : CommandVoice(context.prompter, MessageIcon::information),
          request_(request),
          context_(context),
          options_(context.options.current_options()),
          meter_(context.progress, context.cancel),
          undo_(context.files, context.backup) {}

    CommandOutcome run();

  private:
    std::optional<CommandOutcome> prepare();
    void replan(std::int64_t size, std::optional<std::int64_t> parts);
    CommandOutcome run_stream();
    bool ask_password(std::string& refusal);
    std::int64_t source_size();
    bool back_up();
    std::optional<CommandOutcome> count_parts();
    std::string name_clash();
    bool start_manifest(std::uint32_t permissions, std::int32_t count);
    CommandOutcome write_pieces(std::uint32_t permissions);
    std::optional<CommandOutcome> end_of_stream(const StreamFeed& feed);
    WholeFile whole_file();
    CommandOutcome finish(const StepResult& pieces, std::uint32_t permissions);
    CommandOutcome failed(const StepResult& result);
    CommandOutcome refused(const std::string& message, const std::string& reason = {});

    const SplitRequest& request_;
    const EngineContext& context_;
    // Read once: a mark flipped while the split runs changes nothing of it.
    const AppOptions options_;
    ProgressMeter meter_;
    // Before everything that writes, so it is the last to go: it removes what they wrote
    // only once they are done with it.
    SplitUndo undo_;
    SplitPlan plan_;
    std::unique_ptr<SplitPassword> password_;  // set once the password is known
    std::unique_ptr<InputFile> input_;
    std::unique_ptr<ManifestWriter> manifest_;
    std::unique_ptr<PieceWriter> writer_;
    // After the writer, the password and the input it reads or feeds.
    std::unique_ptr<ImageStream> image_;
    // Codes the recovery pieces from the input while the pieces are written, when they
    // are plain ranges of it.
    std::unique_ptr<SourceRecovery> recovery_;
    std::int64_t stream_plain_size_ = 0;  // set by a password stream at its end
};

CommandOutcome Split::run() {
    clear_file_error();
    if (request_.input_stream != nullptr) {
        return run_stream();
    }
    if (const auto stopped = prepare()) {
        // A split stopped by its checks or by a No keeps its backup, as it keeps the
        // source; one that failed took it back already.
        undo_.commit();
        return *stopped;
    }
    // 12 and 13. The pieces, each with its check data, as private as the source.
    return write_pieces(input_->permissions());
}

// Everything before the first byte is written: the password, the room, the backup, the
// source opened and the checks. An outcome when the split ends there.
std::optional<CommandOutcome> Split::prepare() {
    // Encrypted bytes hold no keyword: refused before anything is written.
    if (request_.with_password && request_.mode == SplitMode::by_keyword) {
        return stop(messages::keyword_with_password);
    }
    // The password before anything is written: the user who gives none has nothing to
    // clean up. Argon2id runs once, here.
    if (std::string refusal; request_.with_password && !ask_password(refusal)) {
        return stop(refusal);
    }
    // Nothing is written, the backup included, unless all of it fits.
    if (const std::int64_t size = source_size(); size >= 0) {
        plan_ = plan_split(request_, options_, size);
        if (const std::string shortage = room_shortage(context_.files, plan_.planned_writes());
            !shortage.empty()) {
            return stop(shortage);
        }
    }
    // 2. Backup, before the source is read and before every check.
    if (options_.backup_before_split && !back_up()) {
        return CommandOutcome::cancelled;
    }
    // 3. Read: the source is opened here and streamed later. 4 to 6: the image, the
    // file's size as it was opened, the count and the size.
    input_ =
        request_.source_path.empty() ? nullptr : context_.files.open_read(request_.source_path);
    if (!input_) {
        return failed({StepFailure::read, {}});
    }
    replan(input_->size(), std::nullopt);
    meter_.set_total(plan_.progress_total());
    if (const std::string refusal = plan_.source_refusal(); !refusal.empty()) {
        return stop(refusal);
    }
    if (const auto counted = plan_.by_keyword() ? count_parts() : std::nullopt) {
        return counted;
    }
    // 7 to 8a. The count, one piece, the recovery pieces, the recipients' files and the
    // manifest's size.
    if (const std::string refusal = plan_.refusal(); !refusal.empty()) {
        const std::string reason = plan_.refusal_reason();
        return reason.empty() ? stop(refusal) : stop(refusal, reason);
    }
    // 10. Small pieces.
    if (plan_.piece_size < 1024 && !ask(messages::small_pieces)) {
        return CommandOutcome::stopped;
    }
    // 11. A fresh manifest, and no name of the set that is the source's or the manifest's.
    if (const std::string clash = name_clash(); !clash.empty()) {
        return stop(clash);
    }
    return std::nullopt;
}

// The plan for the source as it was opened; the backup's share of the percentage stays.
void Split::replan(std::int64_t size, std::optional<std::int64_t> parts) {
    const std::int64_t backup_bytes = plan_.backup_bytes;
    plan_ = plan_split(request_, options_, size, parts);
    plan_.backup_bytes = backup_bytes;
}

bool Split::ask_password(std::string& refusal) {
    password_ = SplitPassword::ask(context_.prompter, request_.key_parameters, refusal);
    return password_ != nullptr;
}

// The source's size as it stands; -1 when it can't be opened, which the read that
// follows reports.
std::int64_t Split::source_size() {
    const auto in =
        request_.source_path.empty() ? nullptr : context_.files.open_read(request_.source_path);
    return in ? in->size() : -1;
}

// The copy's bytes are the first part of the command's one percentage. False when the
// user cancelled it.
bool Split::back_up() {
    plan_.backup_bytes = std::max<std::int64_t>(source_size(), 0);
    meter_.set_total(plan_.progress_total());
    meter_.set_step(ProgressStep::backup);
    std::int64_t told = 0;
    if (context_.backup.make_backup(request_.source_path, [this, &told](std::int64_t copied) {
            meter_.advance(copied - told);
            told = copied;
            return !meter_.cancelled();
        })) {
        undo_.made_backup();
    }
    return !meter_.cancelled();
}

// A keyword split's first pass: its parts, so the checks and the question come before
// anything is written. An outcome when the split ends here.
std::optional<CommandOutcome> Split::count_parts() {
    // A plain image is the file itself, which two readers count at once.
    const auto parts =
        plan_.encipher
            ? count_keyword_parts(*enciphered_file_stream(*input_, nullptr), plan_, meter_)
            : count_keyword_parts(*input_, plan_, meter_);
    if (!parts) {
        return failed({StepFailure::cancelled, {}});
    }
    if (*parts < 0) {
        return failed({StepFailure::read, {}});
    }
    if (*parts == 0) {
        return stop(messages::keyword_head + request_.keyword + messages::keyword_tail);
    }
    if (*parts > std::numeric_limits<std::int32_t>::max()) {
        // More parts than a manifest can count.
        return stop(messages::read_failed);
    }
    replan(input_->size(), *parts);
    return std::nullopt;
}

// The refusal when the manifest would be the source, or a file of the set would be the
// source or the manifest; empty when none is. One look at each name.
std::string Split::name_clash() {
    FileSystem& files = context_.files;
    const std::string& source = request_.source_path;
    if (plan_.manifest_path == source || files.same_file(plan_.manifest_path, source)) {
        return messages::manifest_is_source;
    }
    FileGroup kept(files);
    kept.add(source);
    kept.add(plan_.manifest_path);
    const auto clash = [&kept](const std::string& path) {
        return kept.names_one(path)
                   ? messages::piece_is_source_head + path + messages::piece_is_source_tail
                   : std::string();
    };
    for (std::int64_t n = 1; n <= plan_.count; ++n) {
        if (std::string refusal = clash(plan_.piece_path(n)); !refusal.empty()) {
            return refusal;
        }
    }
    for (const std::string& path : plan_.recovery_paths) {
        if (std::string refusal = clash(path); !refusal.empty()) {
            return refusal;
        }
    }
    for (const RecipientFile& recipient : plan_.recipient_files) {
        if (std::string refusal = clash(recipient.path); !refusal.empty()) {
            return refusal;
        }
    }
    return {};
}

// The header, the password's keys and the naming style; a negative count is added at
// the end.
bool Split::start_manifest(std::uint32_t permissions, std::int32_t count) {
    manifest_ = ManifestWriter::start(context_.files, plan_.manifest_path, permissions, count,
                                      request_.source_path, plan_.encipher || password_);
    return manifest_ && (!password_ || password_->write_keys(*manifest_)) &&
           (plan_.name_style != PieceNameStyle::numbered ||
            manifest_->add_value(name_style_key, numbered_style_value(plan_.digits)));
}

CommandOutcome Split::write_pieces(std::uint32_t permissions) {
    if (!start_manifest(permissions, static_cast<std::int32_t>(plan_.count))) {
        return failed({StepFailure::manifest, {}});
    }
    writer_ = std::make_unique<PieceWriter>(context_.files, plan_, *manifest_, undo_, meter_,
                                            permissions);
    image_ = password_        ? password_->open_image(*input_)
             : plan_.encipher ? enciphered_file_stream(*input_, &writer_->whole_digest())
                              : plain_file_stream(*input_);
    FeedPace recovery_pace;
    if (recovery_beside_pieces(plan_)) {
        StepResult started;
        recovery_ = start_recovery_beside(context_.files, plan_, *input_, permissions, started);
        if (!recovery_) {
            return failed(started);
        }
        recovery_pace = [this](std::int64_t written) {
            return recovery_->keep_pace(written, meter_);
        };
    }
    const StepResult pieces =
        plan_.by_keyword() ? feed_keyword_parts(*image_, plan_, *writer_, meter_)
                           : feed_fixed_pieces(*image_, plan_, *writer_, meter_, recovery_pace);
    return finish(pieces, permissions);
}

// The split of a stream: by size only, and what needs the length beforehand is done
// at the end. No source file exists: nothing is backed up, checked against, or
// trashed.
CommandOutcome Split::run_stream() {
    plan_ = plan_split(request_, options_, -1);
    if (const std::string refusal = plan_.stream_refusal(); !refusal.empty()) {
        return stop(refusal);
    }
    if (plan_.piece_size < 1024 && !ask(messages::small_pieces)) {
        return CommandOutcome::stopped;
    }
    if (std::string refusal; request_.with_password && !ask_password(refusal)) {
        return stop(refusal);
    }
    constexpr std::uint32_t permissions = 0644;
    if (!start_manifest(permissions, -1)) {
        return failed({StepFailure::manifest, {}});
    }
    writer_ = std::make_unique<PieceWriter>(context_.files, plan_, *manifest_, undo_, meter_,
                                            permissions);
    if (password_) {
        image_ = password_->open_image(*request_.input_stream, stream_plain_size_);
    }
    const StreamFeed feed =
        feed_stream_pieces(image_ ? *image_ : *request_.input_stream, plan_, *writer_, meter_);
    writer_->wait();
    if (const auto ended = end_of_stream(feed)) {
        return *ended;
    }
    return finish(feed.result, permissions);
}

// What the stream's end tells: its count in the manifest, or why the split can't be.
std::optional<CommandOutcome> Split::end_of_stream(const StreamFeed& feed) {
    if (!feed.result.ok()) {
        return std::nullopt;
    }
    plan_.count = writer_->pieces();
    if (plan_.count == 0) {
        return refused(messages::count_wrong);
    }
    if (feed.overflow == StreamOverflow::manifest_outgrown) {
        return refused(messages::count_wrong, plan_.count_refusal_reason());
    }
    if (feed.overflow == StreamOverflow::names_outgrown) {
        return refused(messages::stream_names_outgrown_head +
                       number_text(plan_.last_stream_number()) +
                       messages::stream_names_outgrown_tail);
    }
    if (!recovery_count_fits(plan_.count, options_.recovery_pieces)) {
        return refused(messages::too_many_fragments);
    }
    if (!manifest_->add_value(count_key, number_text(plan_.count))) {
        return failed({StepFailure::manifest, {}});
    }
    return std::nullopt;
}

// The plain file's size and hash for the manifest: counted as the pieces were written,
// or, where the pieces are enciphered or encrypted, as the source was read.
WholeFile Split::whole_file() {
    WholeFile whole;
    whole.size = request_.input_stream != nullptr && password_ ? stream_plain_size_
                 : plan_.encipher || password_                 ? input_->size()
                                                               : writer_->whole_size();
    whole.hash = password_ ? password_->whole_hash() : writer_->whole_digest().finish_hex();
    return whole;
}

CommandOutcome Split::finish(const StepResult& pieces, std::uint32_t permissions) {
    // No hash may still read the blocks once they are freed or the digests are taken.
    writer_->wait();
    if (!pieces.ok()) {
        return failed(pieces);
    }
    const StepResult files = finish_split_files(context_.files, plan_, *writer_, *manifest_, undo_,
                                                meter_, permissions, whole_file(), recovery_.get());
    if (!files.ok()) {
        return failed(files);
    }
    recovery_.reset();
    image_.reset();
    input_.reset();
    // 14 to 16. Trash, the source's folder (where the manifest is), the after-task action.
    after_split(plan_, context_.desktop,
                [this] { return ask(messages::split_done, QuestionId::open_folder); });
    return CommandOutcome::completed;
}

// A split that fails or is cancelled once it started writing leaves the files as they
// were before it: what it wrote and the backup it made go, once every writer is done
// with them; the staged manifest is dropped unnamed, so an earlier one at its path stays.
CommandOutcome Split::refused(const std::string& message, const std::string& reason) {
    // Told first, with the system's reason for the failure as it was noted, or the
    // split's own.
    const CommandOutcome outcome = message.empty()   ? CommandOutcome::cancelled
                                   : reason.empty() ? stop(message)
                                                    : stop(message, reason);
    recovery_.reset();
    image_.reset();
    writer_.reset();
    manifest_.reset();
    undo_.roll_back();
    return outcome;
}

CommandOutcome Split::failed(const StepResult& result) {
    switch (result.failure) {
        case StepFailure::none:
            break;
        case StepFailure::read:
            return refused(messages::read_failed);
        case StepFailure::write:
            return refused(messages::piece_write_head + result.failed_path +
                           messages::piece_write_tail);
        case StepFailure::manifest:
            return refused(messages::manifest_write_failed);
        case StepFailure::cancelled:
            return refused({});
    }
    return CommandOutcome::completed;
}

}  // namespace

CommandOutcome split_file(const SplitRequest& request, const EngineContext& context) {
    return Split(request, context).run();
}

}  // namespace sundrel
