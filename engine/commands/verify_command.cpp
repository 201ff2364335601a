/*
 * Checks a manifest's set without writing anything. plan_merge reads the manifest, and a password
 * can be asked for its key. verify_pieces then checks each piece under a meter whose total is the
 * pieces' sizes on disk, and report_recovery checks the recovery pieces. Each listed file must
 * also bear the name of its slot. The counts of foreign and bad files, and the recovery check,
 * choose the ending. A cancel after the pieces or after the recovery check returns the report as
 * it stands, marked cancelled.
 */
#include "engine/commands/verify_command.h"

#include <cstdint>

#include "engine/base/messages.h"
#include "engine/base/progress_meter.h"
#include "engine/commands/merge_plan.h"
#include "engine/commands/piece_verifier.h"
#include "engine/commands/recovery_report.h"
#include "engine/manifest/naming.h"
#include "engine/manifest/set_slots.h"
#include "engine/password/password_unlock.h"

namespace sundrel {

SetReport verify_manifest(const std::string& manifest_path, const EngineContext& context,
                          bool ask_password) {
    SetReport report;
    ProgressMeter meter(context.progress, context.cancel);
    meter.set_step(ProgressStep::checking);
    const auto plan = plan_merge(context.files, manifest_path);
    // A manifest that can't be planned leaves the ending at refused, the report's starting value.
    if (!plan) {
        report.refusal = messages::manifest_wrong;
        return report;
    }
    report.target = plan->target;
    std::optional<PasswordKey> key;
    if (plan->password && ask_password) {
        key = unlock_password(context.prompter, *plan->password, report.refusal);
        // With no key, unlock_password has already put its message in refusal, and the ending
        // stays refused.
        if (!key) {
            return report;
        }
    }
    // Only a password split with check data that was checked without its key leaves the whole file
    // unchecked.
    report.whole_needs_password = plan->password && plan->check && !key;

    std::int64_t total = 0;
    for (std::size_t i = 0; i < plan->pieces.size(); ++i) {
        // A piece that can't be opened adds nothing, so the total counts only the bytes that are
        // present.
        if (auto in = context.files.open_read(plan->pieces.path(i))) {
            total += in->size();
        }
    }
    meter.set_total(total);
    const VerifyReport pieces = verify_pieces(*plan, context.files, meter, key ? &*key : nullptr);
    // A cancel shows as the state of the last piece in the list, so only that piece is looked at.
    if (!pieces.pieces.empty() && pieces.pieces.back().state == PieceState::cancelled) {
        report.ending = SetReport::Ending::cancelled;
        return report;
    }
    report.has_check_data = pieces.has_check_data;
    report.whole_intact = pieces.whole_intact;

    // A listed file of another name is not the set's, whatever its bytes.
    const SetSlots slots(plan->target, plan->numbered_digits);
    const auto of_this_set = [&](const std::string& path, SetSlot slot) {
        const bool ours = slots.bears_name_of(path, slot);
        report.foreign += ours ? 0 : 1;
        return ours;
    };
    // Slots count from 1 in list order: the third listed piece must bear piece 3's name, or it
    // counts as foreign.
    std::int64_t n = 0;
    for (const VerifyReport::Piece& piece : pieces.pieces) {
        report.pieces.push_back({piece.path, piece.state,
                                 of_this_set(piece.path, {SetSlot::Kind::piece, ++n}),
                                 piece.reason});
        report.bad_pieces += usable(piece.state) ? 0 : 1;
    }
    const auto recovery = report_recovery(*plan, pieces, context.files, context.cancel);
    if (recovery) {
        if (recovery->check.cancelled) {
            report.ending = SetReport::Ending::cancelled;
            return report;
        }
        report.has_recovery = true;
        std::int64_t i = 0;
        for (const RecoveryReport::Piece& piece : recovery->recovery) {
            report.recovery.push_back(
                {piece.path, piece.state, of_this_set(piece.path, {SetSlot::Kind::recovery, ++i})});
            report.bad_recovery += piece.state == PieceState::intact ? 0 : 1;
        }
        report.recovery_check = recovery->check;
    }
    meter.finish();

    // A foreign file, or a joined whole that fails its record, is broken whatever the recovery
    // pieces could rebuild. With recovery pieces, losses the spares cover are repairable. Without
    // them, any bad piece breaks the set.
    if (report.foreign > 0 || (report.whole_intact && !*report.whole_intact)) {
        report.ending = SetReport::Ending::broken;
    } else if (recovery) {
        report.spare_losses = recovery->check.spare_losses();
        report.ending = recovery->check.intact() ? SetReport::Ending::intact
                        : report.spare_losses    ? SetReport::Ending::repairable
                                                 : SetReport::Ending::broken;
    } else {
        report.ending =
            report.bad_pieces > 0 ? SetReport::Ending::broken : SetReport::Ending::intact;
    }
    return report;
}

}  // namespace sundrel
