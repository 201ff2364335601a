/*
 * Decides whether a split's recovery pieces are coded from the source while its pieces are
 * written, and if so starts that coding. The end and path of each piece are gathered and handed,
 * with the source, to a SourceRecovery whose start creates the recovery files.
 */
#include "engine/commands/split_recovery_pass.h"

#include <string>
#include <vector>

#include "engine/commands/split_feeders.h"

namespace sundrel {

bool recovery_beside_pieces(const SplitPlan& plan) {
    return !plan.recovery_paths.empty() && !plan.stream && !plan.encipher && !plan.with_password &&
           (plan.by_count() || plan.by_size());
}

std::unique_ptr<SourceRecovery> start_recovery_beside(FileSystem& files, const SplitPlan& plan,
                                                      InputFile& source, std::uint32_t permissions,
                                                      StepResult& failure) {
    std::vector<std::int64_t> ends;
    std::vector<std::string> pieces;
    // Pieces are numbered 1 to count, so index k of ends and pieces holds piece k+1's end, as
    // fixed_piece_end gives it, and its path.
    for (std::int64_t n = 1; n <= plan.count; ++n) {
        ends.push_back(fixed_piece_end(plan, n));
        pieces.push_back(plan.piece_path(n));
    }
    auto recovery = std::make_unique<SourceRecovery>(files, source, ends, plan.recovery_paths);
    failure = recovery->start(pieces, permissions);
    // When the start fails, the recovery object is dropped here, so the caller gets nothing and
    // reads why from failure.
    return failure.ok() ? std::move(recovery) : nullptr;
}

}  // namespace sundrel
