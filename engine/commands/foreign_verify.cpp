#include "engine/commands/foreign_verify.h"

#include "engine/commands/set_checker.h"
#include "foundation/path_parts.h"

namespace sundrel {

bool ForeignVerifyReport::intact() const {
    if (!set.gap.empty() || (whole_intact && !*whole_intact)) {
        return false;
    }
    for (const Piece& piece : pieces) {
        if (!usable(piece.state)) {
            return false;
        }
    }
    return true;
}

std::optional<ForeignVerifyReport> verify_foreign_set(const std::string& piece_path,
                                                      FileSystem& files, ProgressMeter& meter) {
    const FolderCheckFiles check_files = read_check_files(files, directory_of(piece_path));
    auto found = recognise_set(files, piece_path, names_mentioned(check_files));
    if (!found) {
        return std::nullopt;
    }
    ForeignVerifyReport report;
    report.set = std::move(*found);
    const ForeignSet& set = report.set;
    report.check = gather_set_check_data(check_files, set, set.target);
    std::int64_t total = 0;
    for (const std::string& path : set.pieces) {
        if (auto in = files.open_read(path)) {
            total += in->size();
        }
    }
    meter.set_total(total);
    SetChecker checker(report.check);
    PieceStreamer streamer(files, meter);
    bool all_read = true;
    const auto pieces = static_cast<std::int32_t>(set.pieces.size());
    for (std::size_t i = 0; i < set.pieces.size(); ++i) {
        meter.set_step(ProgressStep::checking, static_cast<std::int32_t>(i + 1), pieces);
        checker.begin_piece(i);
        PieceState state = streamer.stream({set.pieces[i], std::nullopt},
                                           [&checker](std::span<const std::uint8_t> bytes) {
                                               checker.update(bytes);
                                               return true;
                                           });
        if (state == PieceState::unchecked) {
            if (!checker.end_piece(streamer.last_hash())) {
                state = PieceState::damaged;
            } else if (report.check.piece_checked(i)) {
                state = PieceState::intact;
            }
        } else {
            all_read = false;
        }
        report.pieces.push_back({set.pieces[i], state});
    }
    if (all_read && !report.check.whole.empty()) {
        report.whole_intact = checker.whole_matches(total);
    }
    return report;
}

}  // namespace sundrel
