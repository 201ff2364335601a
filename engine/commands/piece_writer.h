#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/base/file_system.h"
#include "engine/base/hash_worker.h"
#include "engine/base/progress_meter.h"
#include "engine/base/sha256.h"
#include "engine/base/step_failure.h"
#include "engine/base/xxh128.h"
#include "engine/commands/split_plan.h"
#include "engine/commands/split_undo.h"
#include "engine/manifest/piece_manifest.h"
#include "engine/manifest/recipient_set.h"

namespace sundrel {

// Writes a split's pieces one after the other: each created new, its bytes written and
// hashed, and recorded in the manifest at its end. The hashes run on the writer's two
// workers (the piece's, and the whole file's beside it); a feeder hands its blocks on
// through a pump over workers(), so a block is refilled only once they are done with it.
class PieceWriter {
  public:
    // `permissions`: the source's, so pieces are as private as it is.
    PieceWriter(FileSystem& files, const SplitPlan& plan, ManifestWriter& manifest, SplitUndo& undo,
                ProgressMeter& meter, std::uint32_t permissions);

    std::vector<WorkQueue*> workers() { return {&piece_hasher_, &whole_hasher_}; }

    // Creates the next piece.
    StepResult begin_piece();
    // Appends to the piece begun: the bytes are hashed where they lie, and must stay
    // unchanged until the workers are done with them.
    StepResult bytes(std::span<const std::uint8_t> bytes);
    // Closes the piece and records it in the manifest.
    StepResult end_piece();

    bool piece_open() const { return piece_ != nullptr; }
    // Pieces begun so far; the number of the one open.
    std::int64_t pieces() const { return piece_number_; }
    // Why the last step that failed did, for a feeder that was only told "stop".
    const StepResult& last_failure() const { return last_failure_; }

    // The plain image's SHA-256: fed here when the pieces are the plain file, else by the
    // stream that enciphers it. Complete once wait() returned after the last piece.
    Sha256& whole_digest() { return whole_hash_; }
    // The plain bytes hashed here.
    std::int64_t whole_size() const { return whole_size_; }
    // Each piece's XXH3-128 as recorded, in order, where recovery pieces are coded: never
    // more pieces than a recovery set holds.
    const std::vector<std::string>& piece_hashes() const { return piece_hashes_; }
    // Every piece's name, size and SHA-256, when the sums file or join scripts want them.
    RecipientSet& recipients() { return recipients_; }
    // Taken before the first piece; null where the file system has none (each piece is
    // then made durable as it is finished, when the source goes afterwards).
    DurabilityPass* durability() { return durability_.get(); }
    // Waits until every hash handed on is done.
    void wait();

  private:
    StepResult failed(StepFailure failure, std::string path);
    void hash(std::span<const std::uint8_t> bytes);

    FileSystem& files_;
    const SplitPlan& plan_;
    ManifestWriter& manifest_;
    SplitUndo& undo_;
    ProgressMeter& meter_;
    const std::uint32_t permissions_;
    // The sums file and the join scripts are checked with sha256sum: only for them, each
    // piece's SHA-256 as well.
    const bool piece_sha256_too_;
    const bool whole_too_;
    const bool keep_piece_hashes_;

    std::unique_ptr<DurabilityPass> durability_;
    std::unique_ptr<OutputFile> piece_;
    std::int64_t piece_number_ = 0;
    std::int64_t piece_bytes_ = 0;
    StepResult last_failure_;
    Xxh128 piece_hash_;
    std::vector<std::string> piece_hashes_;
    Sha256 piece_sha256_;
    Sha256 whole_hash_;
    std::int64_t whole_size_ = 0;
    RecipientSet recipients_;
    // Last, so they are gone, their work done, before what they hash.
    HashWorker piece_hasher_;
    // The whole file's hash on a thread of its own: two digests of the same bytes.
    HashWorker whole_hasher_;
};

}  // namespace sundrel
