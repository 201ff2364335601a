#include "engine/commands/merge_plan.h"

#include "engine/commands/split_request.h"
#include "engine/manifest/manifest_form.h"
#include "engine/manifest/manifest_paths.h"
#include "engine/manifest/naming.h"
#include "engine/manifest/piece_manifest.h"
#include "engine/manifest/recovery_keys.h"
#include "engine/recovery/recovery_plan.h"
#include "foundation/absolute_path.h"
#include "foundation/number_text.h"
#include "foundation/path_parts.h"

namespace sundrel {
namespace {

// Every key the manifest's form needs, once it holds any key of check data.
bool complete_form(const PieceManifest& manifest, const MergePlan& plan) {
    if (!plan.check) {
        return false;
    }
    // A password split's keys come with its flag: without it the ciphertext would be
    // taken for the file.
    if (plan.password && !plan.enciphered) {
        return false;
    }
    const auto recovery_count = parse_check_size(manifest.value(recovery_keys::count));
    if (!manifest.value(recovery_keys::count).empty() || !plan.recovery.empty()) {
        if (!recovery_count || plan.recovery.empty() ||
            static_cast<std::size_t>(*recovery_count) != plan.recovery.size()) {
            return false;
        }
        // Where the pieces' paths are recorded, the recovery pieces' are too.
        if (!manifest.piece_path(1).empty()) {
            for (std::int64_t i = 1; i <= *recovery_count; ++i) {
                if (manifest.value(recovery_keys::path_prefix + number_text(i)).empty()) {
                    return false;
                }
            }
        }
    } else if (!manifest.value(std::string(recovery_keys::size_prefix) + "1").empty() ||
               !manifest.value(std::string(recovery_keys::hash_prefix) + "1").empty() ||
               !manifest.value(std::string(recovery_keys::path_prefix) + "1").empty()) {
        return false;
    }
    return true;
}

}  // namespace

std::optional<MergePlan> plan_merge(FileSystem& files, const std::string& manifest_path) {
    MergePlan plan;
    // Only the manifest's own path is taken against the working directory.
    plan.manifest_path = manifest_path.empty()
                             ? manifest_path
                             : normalised_path(files, absolute_path(manifest_path));
    plan.folder = directory_of(plan.manifest_path);
    const PieceManifest manifest = PieceManifest::load(files, plan.manifest_path);
    const std::int32_t count = manifest.piece_count();
    const std::string recorded_target = manifest.source_path();
    plan.enciphered = manifest.enciphered();
    if (count <= 0 || recorded_target.empty()) {
        return std::nullopt;
    }
    plan.target = normalised_path(files, resolve_target_path(files, recorded_target, plan.folder));
    if (plan.target.empty()) {
        return std::nullopt;
    }
    // The whole file's record here, the pieces' straight into the table below.
    if (const auto whole = read_whole_check(manifest)) {
        plan.check = CheckData{*whole, {}};
    }
    PasswordLockRead password = read_password_lock(manifest);
    if (!password.readable) {
        return std::nullopt;
    }
    plan.password = std::move(password.lock);
    const std::size_t digits = numbered_style_digits(manifest.value(name_style_key));
    plan.numbered_digits = digits;
    plan.pieces.reserve(static_cast<std::size_t>(count));
    PathNormaliser normalised(files);
    for (std::int32_t n = 1; n <= count; ++n) {
        std::string recorded = manifest.piece_path(n);
        // A numbered set names its pieces by rule: beside the manifest without paths.
        if (recorded.empty() && digits > 0) {
            recorded = piece_path_of(plan.folder, plan.target, n, PieceNameStyle::numbered, digits);
        }
        if (recorded.empty()) {
            return std::nullopt;
        }
        std::string path = normalised(resolve_piece_path(files, recorded, plan.folder));
        if (path.empty()) {
            return std::nullopt;
        }
        std::optional<FileCheck> expected;
        if (plan.check) {
            expected = read_piece_check(manifest, n);
            // Check data counts only when every piece has its record.
            if (!expected) {
                plan.check.reset();
                plan.pieces.forget_checks();
            }
        }
        plan.pieces.add(path, expected);
    }
    if (plan.check) {
        plan.recovery = read_recovery_entries(files, manifest, plan.folder, plan.target);
    }
    if (holds_check_keys(manifest, count) && !complete_form(manifest, plan)) {
        return std::nullopt;
    }
    return plan;
}

RecoverySet recovery_set_of(const MergePlan& plan) {
    RecoverySet set;
    for (std::size_t i = 0; i < plan.pieces.size(); ++i) {
        const FileCheck expected = plan.pieces.expected(i).value_or(FileCheck{});
        set.pieces.push_back({plan.pieces.path(i), expected.size, expected.hash});
    }
    set.recovery = plan.recovery;
    return set;
}

}  // namespace sundrel
