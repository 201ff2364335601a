#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/app_options.h"
#include "engine/base/room_check.h"
#include "engine/commands/split_request.h"
#include "engine/manifest/naming.h"

namespace sundrel {

// The files a split writes beside its pieces for recipients without this program.
enum class RecipientFileKind { sums, join_sh, join_cmd };

struct RecipientFile {
    RecipientFileKind kind;
    std::string path;
};

// What one split does, worked out before a byte is read or written: a pure function of
// the request, the options as they stood when the split began (read once, so a mark
// flipped while it runs changes nothing of it) and the source's size. Nothing here
// looks at a file.
struct SplitPlan {
    SplitMode mode = SplitMode::none;
    AppOptions options;
    bool with_password = false;
    bool stream = false;    // a stream of unknown length: by size, count known at its end
    bool encipher = false;  // the compatible cipher: asked for, and no password
    std::string source;
    std::string save_directory;
    std::string keyword;
    std::int64_t file_length = 0;   // F; -1 for a stream
    std::int64_t image_length = 0;  // -1 for a stream
    // N: by count as asked, by size as S gives it, by keyword the parts counted (0 until
    // then), of a stream 0 until its end.
    std::int64_t count = 0;
    std::int64_t piece_size = 0;  // S
    // The largest piece: a keyword's largest part isn't known, so its whole image.
    std::int64_t largest_piece = 0;
    std::vector<std::string> recovery_paths;
    PieceNameStyle name_style = PieceNameStyle::underscore;
    std::size_t digits = 3;  // of a numbered set's names
    std::string manifest_path;
    std::vector<RecipientFile> recipient_files;
    // The command's one percentage: the backup's copy, the image (twice by keyword, which
    // counts its parts first), the recovery pieces (each as long as the largest piece).
    std::int64_t backup_bytes = 0;
    std::int64_t recovery_bytes = 0;

    bool by_count() const { return mode == SplitMode::by_count; }
    bool by_size() const { return mode == SplitMode::by_size; }
    bool by_keyword() const { return mode == SplitMode::by_keyword; }
    std::int64_t progress_total() const;
    // Where the recovery step's share begins in the percentage.
    std::int64_t progress_before_recovery() const;
    std::string piece_path(std::int64_t n) const;
    // What the split writes, per folder, for the room check before anything is: the
    // backup beside the source, the image, and the recovery pieces (at most 255 counted,
    // so nothing overflows before the count is checked).
    std::vector<PlannedWrite> planned_writes() const;
    // The rules the plan breaks, as the message the user is told (the first broken);
    // empty when none. Of the source: before a keyword's parts are counted.
    std::string source_refusal() const;
    // Of the count and what it names: once it is known.
    std::string refusal() const;
    // What is told beside refusal() as its reason: why a count past most_pieces() is
    // refused; empty for the other refusals, whose messages name their rule.
    std::string refusal_reason() const;
    // Of a stream's split, before it is read.
    std::string stream_refusal() const;
    // The last piece a stream may write: a numbered name never grows past the width of
    // the first (the count is known too late to pick a wider one), so that `cat NAME.*`
    // takes the pieces in order.
    std::int64_t last_stream_number() const;
    // The most pieces whose manifest a merge holds within longest_held_manifest: the
    // lines the split will write, their index and the merge's table entries.
    std::int64_t most_pieces() const;
    bool manifest_fits(std::int64_t pieces) const { return pieces <= most_pieces(); }
    // Why a count past most_pieces() is refused.
    std::string count_refusal_reason() const;
};

// The plan for a source of `source_size` bytes (-1 for a stream, whose size is known at
// its end); `parts` is a keyword split's count of parts once its first pass made it.
// The count and size texts are read as normalise_number_text gives them.
SplitPlan plan_split(const SplitRequest& request, const AppOptions& options,
                     std::int64_t source_size, std::optional<std::int64_t> parts = std::nullopt);

}  // namespace sundrel
