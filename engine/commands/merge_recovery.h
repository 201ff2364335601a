#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/block_pump.h"
#include "engine/base/file_system.h"
#include "engine/base/hash_worker.h"
#include "engine/base/progress_meter.h"
#include "engine/commands/merge_plan.h"
#include "engine/recovery/rebuilding_reader.h"
#include "engine/recovery/recovery_set.h"
#include "engine/stream/piece_streamer.h"

namespace sundrel {

// A merge's way around lost pieces when its manifest records recovery pieces: every
// piece is streamed with the lost ones rebuilt in memory, one stripe at a time
// (RebuiltPieces). Files there at their recorded size may be presumed intact and
// checked as they are read, in the one pass; only when one of them turns out damaged
// is the set checked first and the join begun again. Nothing is ever written over the
// pieces.
class MergeRecovery {
  public:
    MergeRecovery(const MergePlan& plan, FileSystem& files, ProgressMeter& meter);

    // True when the manifest records recovery pieces: then no piece is ever asked for.
    bool available() const { return !set_.recovery.empty(); }
    // Without recovery pieces always true; with them, true when every piece is there at
    // its recorded size, so a join of the pieces as they are may well succeed.
    bool pieces_in_place() const;
    // The sum of the pieces' recorded sizes: what a rebuilt join streams.
    std::int64_t pieces_total() const;

    // Told by the join of the pieces as they are that piece `index` (0-based) is lost
    // (missing, unreadable, the wrong size or damaged) after the ones before it streamed
    // intact: open_rebuilt() then checks only the pieces after it.
    void note_lost_piece(std::int32_t index, PieceState state);

    enum class Opened { ready, not_repairable, read_failed, cancelled };
    // Gets ready to stream. With `may_presume` (a join that can start again), and
    // unless distrust() was told, the files present at their recorded size are presumed
    // intact when that leaves the set repairable; else what isn't known yet of the
    // pieces and recovery pieces is checked first. not_repairable: more files are lost
    // than recovery pieces are intact; read_failed: a file found intact can't be opened
    // now. failed_path() names the first lost piece, or the file that failed.
    Opened open_rebuilt(bool may_presume = false);
    // True when the open stream presumes files intact: stream() then tells a file found
    // damaged as PieceState::damaged, and the join must start again.
    bool presumed() const { return presumed_check_.has_value(); }
    // After a presumed join met a damaged file: the next open checks the set first.
    void distrust() { distrusted_ = true; }
    const std::string& failed_path() const { return failed_path_; }
    // After a rebuilt join, for the merge's result: the pieces rebuilt and how many
    // more losses the set would have survived, on lines of their own; else empty.
    std::string repair_note() const;
    // What was found of every piece and recovery piece: after open_rebuilt() checked the
    // set, or after a presumed stream's last piece.
    const std::optional<RecoveryCheck>& last_check() const { return check_; }

    // Streams piece `index` after open_rebuilt(): intact, unreadable (failed_path()
    // then names the file), sink_failed, cancelled, or when presumed() damaged: a
    // file read for the bytes failed its check or its read. Once the last piece has
    // streamed, every file read for the bytes was found intact. `whole`, when given, is
    // fed the same bytes on a hashing thread, and is done with when this returns.
    PieceState stream(std::int32_t index, const PieceStreamer::Sink& sink, Digest* whole,
                      ProgressMeter& meter);

  private:
    RecoveryCheck check_set();
    bool open_presumed();
    // Whether no file presumed intact was found otherwise so far.
    bool presumed_still_hold() const;
    // After the last piece: every presumed file's state, read or checked now; false
    // when one that was read for the bytes is not intact.
    bool settle_presumed();
    void note_check(const RecoveryCheck& check);
    std::unique_ptr<ScratchFile> scratch_for(const RecoveryCheck& check);

    FileSystem& files_;
    // The merged file's folder: the later lost pieces wait there for their turn.
    std::string folder_;
    RecoverySet set_;
    ProgressMeter& meter_;
    // What the join of the pieces as they are found: pieces before lost_index_ intact.
    std::optional<std::int32_t> lost_index_;
    PieceState lost_state_ = PieceState::damaged;
    std::unique_ptr<RebuildingReader> reader_;
    // Blocks read ahead of the whole file's hash, so the two threads seldom wait for each
    // other: a wake-up at every block costs more than the block's hashing on some machines.
    static constexpr std::size_t read_ahead = 4;
    // The whole file's hash beside the join, and the blocks it reads; made by the first
    // stream(). The pump goes first, once the hash is done with its blocks.
    std::unique_ptr<HashWorker> hasher_;
    std::unique_ptr<BlockPump> pump_;
    std::string failed_path_;
    std::vector<std::string> rebuilt_names_;
    int spare_losses_ = 0;
    std::optional<RecoveryCheck> check_;
    // While presumed: the check as presumed, and the fragments to be confirmed.
    std::optional<RecoveryCheck> presumed_check_;
    std::vector<bool> hash_as_read_;
    bool distrusted_ = false;
};

}  // namespace sundrel
