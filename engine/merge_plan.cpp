/*
 * Works out from a manifest where a merge's target and pieces are, what checks apply to them and
 * the password lock. It returns nothing when the manifest lacks a positive piece count, a target,
 * a readable password lock, or a resolvable path for any piece. Recorded paths are resolved
 * against the manifest's folder rather than the working directory.
 */
#include "engine/merge_plan.h"

#include "engine/manifest_paths.h"
#include "engine/piece_manifest.h"
#include "engine/recovery_plan.h"
#include "engine/split_request.h"
#include "foundation/absolute_path.h"
#include "foundation/path_parts.h"

namespace sundrel {

std::optional<MergePlan> plan_merge(const std::string& manifest_path) {
    MergePlan plan;
    // Only the manifest's own path is taken against the working directory.
    plan.manifest_path = manifest_path.empty() ? manifest_path : absolute_path(manifest_path);
    plan.folder = directory_of(plan.manifest_path);
    const PieceManifest manifest = PieceManifest::load(plan.manifest_path);
    const std::int32_t count = manifest.piece_count();
    const std::string recorded_target = manifest.source_path();
    plan.enciphered = manifest.enciphered();
    if (count <= 0 || recorded_target.empty()) {
        return std::nullopt;
    }
    plan.target = resolve_target_path(recorded_target, plan.folder);
    if (plan.target.empty()) {
        return std::nullopt;
    }
    plan.check = read_check_data(manifest, count);
    PasswordLockRead password = read_password_lock(manifest);
    if (!password.readable) {
        return std::nullopt;
    }
    plan.password = std::move(password.lock);
    const std::size_t digits = numbered_style_digits(manifest.value(name_style_key));
    for (std::int32_t n = 1; n <= count; ++n) {
        std::string recorded = manifest.piece_path(n);
        // A numbered set names its pieces by rule: beside the manifest without paths.
        if (recorded.empty() && digits > 0) {
            recorded = piece_path_of(plan.folder, plan.target, n, PieceNameStyle::numbered, digits);
        }
        if (recorded.empty()) {
            return std::nullopt;
        }
        std::string path = resolve_piece_path(recorded, plan.folder);
        if (path.empty()) {
            return std::nullopt;
        }
        std::optional<FileCheck> expected;
        if (plan.check) {
            // Piece n's record is taken from index n - 1, so pieces holds entries in key order.
            expected = plan.check->pieces[static_cast<std::size_t>(n - 1)];
        }
        plan.pieces.push_back({std::move(path), std::move(expected)});
    }
    if (plan.check) {
        // Recovery entries are read only when there is check data.
        plan.recovery = read_recovery_entries(manifest, plan.folder, plan.target);
    }
    return plan;
}

}  // namespace sundrel
