/*
 * Serves a merge's pieces with lost ones rebuilt from the recovery pieces, and checks the set to
 * decide whether that is possible. The set is the plan's pieces followed by its recovery pieces,
 * indexed together as fragments. open_rebuilt picks between a presumed check (files at their
 * recorded size count as intact, hashed as they are read) and a full check, then opens a
 * RebuildingReader that stream serves piece by piece through one BlockPump and one hashing worker.
 * A presumed check is confirmed after every piece and settled after the last; when it fails, the
 * caller distrusts it and reopens with the full check.
 */
#include "engine/commands/merge_recovery.h"

#include <algorithm>
#include <utility>

#include "engine/base/block_sizes.h"
#include "engine/base/file_error.h"
#include "engine/base/messages.h"
#include "engine/recovery/recovery_plan.h"
#include "foundation/path_parts.h"
#include "foundation/size_sum.h"

namespace sundrel {

MergeRecovery::MergeRecovery(const MergePlan& plan, FileSystem& files, ProgressMeter& meter)
    : files_(files), folder_(directory_of(plan.target)), meter_(meter) {
    // The set stays empty without check data or recovery pieces, so pieces_total is then zero.
    if (plan.check && !plan.recovery.empty()) {
        set_ = recovery_set_of(plan);
    }
}

bool MergeRecovery::pieces_in_place() const {
    if (!available()) {
        return true;
    }
    // Only opening and size are tested, not hashes: a piece of the right size but damaged content
    // passes here and is found while joining.
    return std::all_of(set_.pieces.begin(), set_.pieces.end(), [this](const FileCheckEntry& piece) {
        const auto file = files_.open_read(piece.path);
        return file && file->size() == piece.size;
    });
}

std::int64_t MergeRecovery::pieces_total() const {
    std::int64_t total = 0;
    for (const FileCheckEntry& piece : set_.pieces) {
        // Gives the merged file's size, which scratch_for keeps free beside any scratch file.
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
    // Fragments before the lost one were joined and matched their records; e.g. lost index 2 gives
    // joined 3, so fragments 0 and 1 are intact, fragment 2 takes the lost state, and fragments 3
    // onwards are checked.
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
        // A fragment index below the piece count is a piece, any higher one a recovery piece, so
        // both lists keep fragment order.
        const PieceState state = i < joined - 1 ? PieceState::intact
                                 : i < joined
                                     ? lost_state_
                                     : rest_check.pieces[static_cast<std::size_t>(i - joined)];
        (i < static_cast<int>(set_.pieces.size()) ? check.pieces : check.recovery).push_back(state);
    }
    return check;
}

// The files not known yet count as intact when they are there at their recorded size;
// false when that leaves the set beyond repair or a file can't be opened, for the
// careful way to tell.
bool MergeRecovery::open_presumed() {
    const int count = set_.fragment_count();
    const int joined = lost_index_ ? *lost_index_ + 1 : 0;
    RecoveryCheck check;
    check.recovery_usable = set_.recovery_usable();
    // Marks the files presumed by size alone, so the reader hashes them as it reads and
    // settle_presumed can confirm them.
    std::vector<bool> hash(static_cast<std::size_t>(count), false);
    for (int i = 0; i < count; ++i) {
        PieceState state = PieceState::intact;
        if (i == joined - 1) {
            state = lost_state_;
        } else if (i >= joined) {
            const FileCheckEntry& entry = set_.fragment(i);
            const auto file = files_.open_read(entry.path);
            state = !file                        ? PieceState::missing
                    : file->size() != entry.size ? PieceState::wrong_size
                                                 : PieceState::intact;
            hash[static_cast<std::size_t>(i)] = state == PieceState::intact;
        }
        (i < static_cast<int>(set_.pieces.size()) ? check.pieces : check.recovery).push_back(state);
    }
    if (!check.repairable()) {
        return false;
    }
    // No failed-path slot is passed here; a read failure later sets failed_path_ in stream.
    reader_ = RebuildingReader::open(files_, set_, check, recovery_memory_budget, nullptr, hash,
                                     scratch_for(check));
    if (!reader_) {
        return false;
    }
    presumed_check_ = check;
    hash_as_read_ = std::move(hash);
    note_check(check);
    return true;
}

MergeRecovery::Opened MergeRecovery::open_rebuilt(bool may_presume) {
    // Earlier state is dropped first, so each reopen starts from nothing kept of a former check.
    reader_.reset();
    check_.reset();
    presumed_check_.reset();
    if (may_presume && !distrusted_ && open_presumed()) {
        return Opened::ready;
    }
    const RecoveryCheck check = check_set();
    if (check.cancelled) {
        return Opened::cancelled;
    }
    check_ = check;
    if (!check.repairable()) {
        const auto first = check.first_lost_piece();
        // Names the first lost piece, or the first lost recovery piece when no piece is lost.
        failed_path_ = set_.fragment(first ? *first : check.lost_fragments().front()).path;
        return Opened::not_repairable;
    }
    reader_ = RebuildingReader::open(files_, set_, check, recovery_memory_budget, &failed_path_, {},
                                     scratch_for(check));
    if (!reader_) {
        return Opened::read_failed;
    }
    note_check(check);
    return Opened::ready;
}

// With more than one piece lost, the later ones are rebuilt in the same pass as the
// first and kept beside the merged file, when the folder has room for both; else each
// is rebuilt in a pass of its own.
std::unique_ptr<ScratchFile> MergeRecovery::scratch_for(const RecoveryCheck& check) {
    const std::int64_t bytes = RebuildingReader::scratch_bytes(set_, check);
    if (bytes == 0) {
        return nullptr;
    }
    const auto space = files_.folder_space(folder_);
    // The merged file needs the folder too: with 10 GB free, 6 GB of pieces and 5 GB of scratch, 4
    // GB remains, less than 5, so there is no scratch file. A shortfall that goes negative gives
    // the same result.
    if (!space || space->free_bytes - pieces_total() < bytes) {
        return nullptr;
    }
    auto scratch = files_.scratch(folder_);
    if (!scratch) {
        // Not a failure: the passes go on without it.
        clear_file_error();
    }
    return scratch;
}

void MergeRecovery::note_check(const RecoveryCheck& check) {
    rebuilt_names_.clear();
    // Only pieces count as rebuilt; lost recovery pieces are counted in spare_losses_ instead.
    for (std::size_t i = 0; i < check.pieces.size(); ++i) {
        if (check.pieces[i] != PieceState::intact) {
            rebuilt_names_.push_back(file_name_of(set_.pieces[i].path));
        }
    }
    spare_losses_ = check.spare_losses().value_or(0);
}

bool MergeRecovery::presumed_still_hold() const {
    for (int i = 0; i < set_.fragment_count(); ++i) {
        // Any fragment the reader has found damaged so far ends the presumption, whether or not
        // its bytes were used.
        if (reader_->verdict(i) == HashedInputFile::Verdict::damaged) {
            return false;
        }
    }
    return true;
}

bool MergeRecovery::settle_presumed() {
    RecoveryCheck check = *presumed_check_;
    for (int i = 0; i < set_.fragment_count(); ++i) {
        // Files the full check would not have presumed keep the state already recorded.
        if (!hash_as_read_[static_cast<std::size_t>(i)]) {
            continue;
        }
        const auto verdict = reader_->verdict(i);
        PieceState state = PieceState::intact;
        if (verdict == HashedInputFile::Verdict::damaged) {
            return false;
        }
        if (verdict != HashedInputFile::Verdict::intact) {
            // Not read whole in order, or not read at all (a recovery piece not needed).
            state = check_file(files_, set_.fragment(i));
            // A file that fails its check but was never read by the reader did not feed the join,
            // so it is only recorded as found; if it was read, the joined bytes are suspect.
            if (state != PieceState::intact && reader_->reads(i)) {
                return false;
            }
        }
        const auto index = static_cast<std::size_t>(i);
        if (index < check.pieces.size()) {
            check.pieces[index] = state;
        } else {
            check.recovery[index - check.pieces.size()] = state;
        }
    }
    // Once settled, the presumed check stands as the set's check, and the repair note follows it.
    check_ = check;
    note_check(check);
    return true;
}

std::string MergeRecovery::repair_note() const {
    // Without a reader no rebuild ran, so there is nothing to report.
    if (!reader_) {
        return {};
    }
    std::string note = std::string("\r\n") + messages::repaired_head;
    for (std::size_t i = 0; i < rebuilt_names_.size(); ++i) {
        // Names are joined with a separator placed only between entries.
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
    // The pump and the hasher are made on the first piece and reused for every later one.
    if (!pump_) {
        hasher_ = std::make_unique<HashWorker>();
        pump_ = std::make_unique<BlockPump>(std::vector<WorkQueue*>{hasher_.get()}, read_ahead,
                                            static_cast<std::size_t>(file_block_size), &meter);
    }
    // The blocks after block k are read (or rebuilt) and written while block k is hashed
    // whole.
    const auto read = [&](std::int64_t offset, std::span<std::uint8_t> room) {
        // A read succeeds only for the whole room asked for; a short read is a failure.
        return reader_->read(index, offset, room) ? std::optional<std::size_t>(room.size())
                                                  : std::nullopt;
    };
    const auto hand_on = [&](BlockPump::Block& block, std::size_t length) {
        const auto bytes = block.room(length);
        if (whole != nullptr) {
            hasher_->submit(bytes, {whole});
        }
        return sink(bytes);
    };
    switch (pump_->run(size, read, hand_on)) {
        case BlockPump::End::cancelled:
            return PieceState::cancelled;
        case BlockPump::End::fill_failed:
            failed_path_ = reader_->failed_path();
            // A presumed file that can't be read is lost after all: the careful way
            // checks it with the others.
            return presumed() ? PieceState::damaged : PieceState::unreadable;
        case BlockPump::End::deliver_failed:
            return PieceState::sink_failed;
        case BlockPump::End::done:
            break;
    }
    // The hasher is waited on so that `whole` holds all of this piece before the presumption is
    // checked or the caller compares digests.
    hasher_->wait();
    if (presumed()) {
        const bool last = index + 1 == reader_->piece_count();
        // The set is settled only after the last piece, when every file the reader needed has been
        // read.
        if (!presumed_still_hold() || (last && !settle_presumed())) {
            return PieceState::damaged;
        }
    }
    return PieceState::intact;
}

}  // namespace sundrel
