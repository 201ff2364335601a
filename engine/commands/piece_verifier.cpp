/*
 * Checks a merge's pieces without writing anything. Each piece is streamed in turn through
 * PieceStreamer, and its state is recorded together with the system's error text when it could not
 * be read. When the whole file can be checked, the streamed bytes also go through a sink that
 * deciphers them if a key was given. That sink discards the output and keeps only the plain size
 * and hash, which are compared with the manifest's record at the end.
 */
#include "engine/commands/piece_verifier.h"

#include "engine/base/file_error.h"
#include "engine/password/decrypting_target.h"
#include "engine/stream/target_sink.h"

namespace sundrel {
namespace {

// Takes the joined file and keeps nothing: only its size and hash are wanted.
class DiscardedOutput : public OutputFile {
  public:
    const std::string& path() const override { return path_; }
    bool write(std::span<const std::uint8_t>) override { return true; }
    bool finish(bool) override { return true; }

  private:
    std::string path_;
};

}  // namespace

// An empty piece list counts as all usable.
bool VerifyReport::all_pieces_usable() const {
    for (const Piece& piece : pieces) {
        if (!usable(piece.state)) {
            return false;
        }
    }
    return true;
}

VerifyReport verify_pieces(const MergePlan& plan, FileSystem& files, ProgressMeter& meter,
                           const PasswordKey* key) {
    VerifyReport report;
    report.has_check_data = plan.check.has_value();
    PieceStreamer streamer(files, meter);
    DiscardedOutput discarded;
    // An enciphered split without its key cannot be hashed as plain bytes, so its whole-file check
    // is skipped and whole_intact stays empty.
    const bool check_whole = plan.check && (!plan.enciphered || key != nullptr);
    const std::unique_ptr<TargetSink> whole =
        key != nullptr ? decrypting_target(discarded, *key) : plain_target(discarded);
    const auto count = static_cast<std::int32_t>(plan.pieces.size());
    // n counts from 1 for the progress step, and the piece index is n - 1.
    for (std::int32_t n = 1; n <= count; ++n) {
        const PieceEntry piece = plan.pieces[static_cast<std::size_t>(n - 1)];
        meter.set_step(ProgressStep::checking, n, count);
        // Clearing the error first means take_file_error_text() gives this piece's error, not one
        // left over from an earlier piece.
        clear_file_error();
        const PieceState state = streamer.stream(piece, [&](std::span<const std::uint8_t> bytes) {
            // Without a whole-file check the bytes are dropped and true keeps the stream going.
            return !check_whole || whole->accept(bytes);
        });
        report.pieces.push_back(
            {piece.path, state,
             state == PieceState::unreadable ? take_file_error_text() : std::string()});
        // A cancel returns the pieces found so far; the later pieces are not listed and
        // whole_intact is never set.
        if (state == PieceState::cancelled) {
            return report;
        }
    }
    if (check_whole && report.all_pieces_usable()) {
        // The password stream authenticates every byte: a failure is another file.
        report.whole_intact = whole->finish() && !whole->undecipherable() &&
                              whole->plain_size() == plan.check->whole.size &&
                              whole->plain_hash() == plan.check->whole.hash;
    }
    return report;
}

}  // namespace sundrel
