#include "engine/commands/merge_recovery.h"

#include <algorithm>

#include "engine/base/block_sizes.h"
#include "engine/base/messages.h"
#include "engine/recovery/recovery_plan.h"
#include "foundation/path_parts.h"
#include "foundation/size_sum.h"

namespace sundrel {

MergeRecovery::MergeRecovery(const MergePlan& plan, FileSystem& files, ProgressMeter& meter)
    : files_(files), meter_(meter) {
    if (plan.check && !plan.recovery.empty()) {
        set_ = recovery_set_of(plan);
    }
}

bool MergeRecovery::pieces_in_place() const {
    if (!available()) {
        return true;
    }
    return std::all_of(set_.pieces.begin(), set_.pieces.end(), [this](const FileCheckEntry& piece) {
        const auto file = files_.open_read(piece.path);
        return file && file->size() == piece.size;
    });
}

std::int64_t MergeRecovery::pieces_total() const {
    std::int64_t total = 0;
    for (const FileCheckEntry& piece : set_.pieces) {
        total = add_size(total, piece.size);
    }
    return total;
}

void MergeRecovery::note_lost_piece(std::int32_t index, PieceState state) {
    lost_index_ = index;
    lost_state_ = checked_state(state);
}

// What the join found stands; every other file is checked now, lost ones counted.
RecoveryCheck MergeRecovery::check_set() {
    const int count = set_.fragment_count();
    const int joined = lost_index_ ? *lost_index_ + 1 : 0;
    RecoverySet rest;  // the files not yet known, checked as one list
    for (int i = joined; i < count; ++i) {
        rest.pieces.push_back(set_.fragment(i));
    }
    const RecoveryCheck rest_check = check_recovery_set(files_, rest, meter_);

    RecoveryCheck check;
    check.recovery_usable = set_.recovery_usable();
    check.cancelled = rest_check.cancelled;
    for (int i = 0; i < count; ++i) {
        const PieceState state = i < joined - 1 ? PieceState::intact
                                 : i < joined
                                     ? lost_state_
                                     : rest_check.pieces[static_cast<std::size_t>(i - joined)];
        (i < static_cast<int>(set_.pieces.size()) ? check.pieces : check.recovery).push_back(state);
    }
    return check;
}

MergeRecovery::Opened MergeRecovery::open_rebuilt() {
    const RecoveryCheck check = check_set();
    if (check.cancelled) {
        return Opened::cancelled;
    }
    check_ = check;
    if (!check.repairable()) {
        const auto first = check.first_lost_piece();
        failed_path_ = set_.fragment(first ? *first : check.lost_fragments().front()).path;
        return Opened::not_repairable;
    }
    reader_ = RebuildingReader::open(files_, set_, check, recovery_memory_budget, &failed_path_);
    if (!reader_) {
        return Opened::read_failed;
    }
    rebuilt_names_.clear();
    for (std::size_t i = 0; i < check.pieces.size(); ++i) {
        if (check.pieces[i] != PieceState::intact) {
            rebuilt_names_.push_back(file_name_of(set_.pieces[i].path));
        }
    }
    spare_losses_ = check.spare_losses().value_or(0);
    return Opened::ready;
}

std::string MergeRecovery::repair_note() const {
    if (!reader_) {
        return {};
    }
    std::string note = std::string("\r\n") + messages::repaired_head;
    for (std::size_t i = 0; i < rebuilt_names_.size(); ++i) {
        note += (i == 0 ? "" : "、") + rebuilt_names_[i];
    }
    if (rebuilt_names_.empty()) {
        note += messages::repaired_none;
    }
    return note + "\r\n" + messages::spare_losses_head + std::to_string(spare_losses_);
}

PieceState MergeRecovery::stream(std::int32_t index, const PieceStreamer::Sink& sink, Digest* whole,
                                 ProgressMeter& meter) {
    const std::int64_t size = reader_->piece_size(index);
    if (buffer_.empty()) {
        buffer_.resize(static_cast<std::size_t>(work_block_size));
    }
    for (std::int64_t offset = 0; offset < size;) {
        if (meter.cancelled()) {
            return PieceState::cancelled;
        }
        const auto length = static_cast<std::size_t>(std::min(work_block_size, size - offset));
        const std::span<std::uint8_t> block(buffer_.data(), length);
        if (!reader_->read(index, offset, block)) {
            failed_path_ = reader_->failed_path();
            return PieceState::unreadable;
        }
        if (whole != nullptr) {
            whole->update(block);
        }
        if (!sink(block)) {
            return PieceState::sink_failed;
        }
        offset += static_cast<std::int64_t>(length);
        meter.advance(static_cast<std::int64_t>(length));
    }
    return PieceState::intact;
}

}  // namespace sundrel
