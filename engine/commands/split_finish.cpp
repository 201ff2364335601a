#include "engine/commands/split_finish.h"

#include <vector>

#include "engine/manifest/check_data.h"
#include "engine/manifest/join_scripts.h"
#include "engine/manifest/sums_file.h"
#include "engine/recovery/recovery_writer.h"
#include "engine/recovery/split_recovery.h"
#include "foundation/number_text.h"
#include "foundation/path_parts.h"
#include "foundation/text_ops.h"

namespace sundrel {
namespace {

// The recovery pieces and their manifest keys: finished where they were coded beside the
// pieces, else coded over the pieces as written, their share of the percentage after
// the image's.
StepResult add_recovery(FileSystem& files, const SplitPlan& plan, const PieceWriter& writer,
                        ManifestWriter& manifest, SplitUndo& undo, ProgressMeter& meter,
                        std::uint32_t permissions, SourceRecovery* beside) {
    if (plan.recovery_paths.empty()) {
        return {};
    }
    const bool durable = plan.options.delete_after_split;
    RecoveryWriteResult written;
    if (beside != nullptr) {
        written = beside->finish(durable, meter, writer.piece_hashes());
    } else {
        meter.set_step(ProgressStep::recovering);
        meter.share_step(plan.progress_before_recovery(), plan.recovery_bytes);
        // Every file written so far is a piece.
        written = write_recovery_pieces(files, undo.written(), plan.recovery_paths, permissions,
                                        durable, meter);
    }
    const StepResult result =
        record_recovery_pieces(written, plan.options.write_piece_paths, manifest);
    // A failed write removed its recovery pieces; a failed manifest left them written.
    if (result.ok() || result.failure == StepFailure::manifest) {
        for (const std::string& path : plan.recovery_paths) {
            undo.wrote(path);
        }
    }
    return result;
}

std::string recipient_text(RecipientFileKind kind, const RecipientSet& set) {
    switch (kind) {
        case RecipientFileKind::sums:
            return sums_text(set);
        case RecipientFileKind::join_sh:
            return join_sh_text(set);
        case RecipientFileKind::join_cmd:
            return join_cmd_text(set);
    }
    return {};
}

// Beside the pieces: what lets a recipient without this program check and join them.
StepResult write_recipient_files(FileSystem& files, const SplitPlan& plan, RecipientSet& set,
                                 SplitUndo& undo, std::uint32_t permissions,
                                 const WholeFile& whole) {
    set.target_name = file_name_of(plan.source);
    if (!plan.encipher && !plan.with_password) {
        set.whole = FileCheck{whole.size, whole.hash};
    }
    for (const RecipientFile& recipient : plan.recipient_files) {
        // The sh script may be run by name wherever the set may be read.
        const std::uint32_t mode = recipient.kind == RecipientFileKind::join_sh
                                       ? permissions | ((permissions & 0444) >> 2)
                                       : permissions;
        auto file = files.create(recipient.path, mode);
        if (file) {
            undo.wrote(recipient.path);
        }
        if (!file || !file->write(text_to_bytes(recipient_text(recipient.kind, set))) ||
            !file->finish(plan.options.delete_after_split)) {
            return {StepFailure::write, recipient.path};
        }
    }
    return {};
}

// The pieces reach the disk before the manifest names them and the source goes.
StepResult make_durable(const SplitPlan& plan, PieceWriter& writer, const SplitUndo& undo) {
    if (writer.durability() == nullptr || !plan.options.delete_after_split ||
        writer.durability()->sync()) {
        return {};
    }
    return {StepFailure::write,
            undo.written().empty() ? plan.piece_path(1) : undo.written().back()};
}

}  // namespace

StepResult finish_split_files(FileSystem& files, const SplitPlan& plan, PieceWriter& writer,
                              ManifestWriter& manifest, SplitUndo& undo, ProgressMeter& meter,
                              std::uint32_t permissions, const WholeFile& whole,
                              SourceRecovery* beside) {
    if (const StepResult r =
            add_recovery(files, plan, writer, manifest, undo, meter, permissions, beside);
        !r.ok()) {
        return r;
    }
    if (const StepResult r =
            write_recipient_files(files, plan, writer.recipients(), undo, permissions, whole);
        !r.ok()) {
        return r;
    }
    if (const StepResult r = make_durable(plan, writer, undo); !r.ok()) {
        return r;
    }
    // Named only now, after every piece and recovery piece is written.
    if (!manifest.add_value(whole_size_key, number_text(whole.size)) ||
        !manifest.add_value(whole_hash_key, whole.hash) || !manifest.finish()) {
        return {StepFailure::manifest, {}};
    }
    undo.commit();
    meter.finish_command(plan.manifest_path, static_cast<std::int32_t>(writer.pieces()));
    return {};
}

void after_split(const SplitPlan& plan, Desktop& desktop,
                 const std::function<bool()>& open_folder) {
    if (plan.options.delete_after_split && !plan.stream) {
        desktop.move_to_recycle_bin(plan.source);
    }
    if (open_folder()) {
        desktop.explore_folder(directory_of(plan.source));
    }
    switch (plan.options.after_task) {
        case AfterTaskAction::close_program:
            desktop.end_program();
            break;
        case AfterTaskAction::power_off:
            desktop.power_off();
            break;
        case AfterTaskAction::none:
            break;
    }
}

}  // namespace sundrel
