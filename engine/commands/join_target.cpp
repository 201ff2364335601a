/*
 * Carries a join's target through its steps in the order the caller makes them: agree_place, plan,
 * check_room, stage and publish. plan fills total_ and permissions_, which check_room and stage
 * then use. Each step returns an outcome that ends the command, or nothing to go on.
 */
#include "engine/commands/join_target.h"

#include "engine/base/messages.h"
#include "engine/base/room_check.h"
#include "engine/manifest/manifest_paths.h"
#include "foundation/path_parts.h"

namespace sundrel {

std::optional<CommandOutcome> JoinTarget::agree_place(const std::string& folder) {
    if (!lies_within(files_, path_, folder) &&
        !ask(messages::outside_folder_head + path_ + messages::outside_folder_tail)) {
        return CommandOutcome::stopped;
    }
    return std::nullopt;
}

std::optional<CommandOutcome> JoinTarget::plan(std::size_t count, const PiecePath& piece_path,
                                               const Unopened& unopened) {
    // Reset so that a second plan doesn't add the sizes twice; a piece skipped through unopened
    // adds nothing.
    total_ = 0;
    for (std::size_t index = 0; index < count; ++index) {
        const std::string piece = piece_path(index);
        auto in = files_.open_read(piece);
        if (!in) {
            if (const auto ended = unopened(piece)) {
                return ended;
            }
            continue;
        }
        total_ += in->size();
        if (!permissions_) {
            permissions_ = in->permissions();
        }
    }
    return std::nullopt;
}

std::optional<CommandOutcome> JoinTarget::check_room() {
    const PlannedWrite write{directory_of(path_), total_};
    if (const std::string shortage = room_shortage(files_, {&write, 1}); !shortage.empty()) {
        return stop(shortage);
    }
    return std::nullopt;
}

std::unique_ptr<StagedFile> JoinTarget::stage() {
    // Stale staging is removed only before this object's first stage, never before a later one.
    if (!stale_removed_) {
        files_.remove_stale_staging(path_);
        stale_removed_ = true;
    }
    // 0644 applies when no piece opened during plan, or when plan never ran.
    auto staged = files_.stage(path_, permissions_.value_or(0644));
    if (!staged) {
        stop(messages::target_write_failed);
    }
    return staged;
}

std::optional<CommandOutcome> JoinTarget::publish(std::unique_ptr<StagedFile> staged) {
    const bool exists = entry_exists(files_, path_);
    if (exists && !ask(messages::target_named_head + path_ + messages::target_named_tail)) {
        return CommandOutcome::stopped;
    }
    // Checked only after the user's Yes, so a busy file is reported only when replacing it was
    // wanted.
    if (exists && !files_.replaceable(path_)) {
        return stop(messages::target_busy);
    }
    if (!staged->publish(exists)) {
        return stop(messages::target_write_failed);
    }
    return std::nullopt;
}

}  // namespace sundrel
