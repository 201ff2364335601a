/*
 * Turns a split request, the app options and the source size into a SplitPlan: piece count and
 * size, largest piece, recovery and recipient paths, name digits, and the byte totals for progress
 * and disk space. plan_split fills the fields in an order where later ones read earlier ones. The
 * image length comes from the cipher choice, then count and size from it, then the largest piece
 * from those, then the digits from the count. A negative source size marks a stream, whose image
 * length is -1 and whose pieces are counted only as they are written. The refusal methods check a
 * finished plan, each giving an empty text when the split may go ahead. most_pieces bounds the
 * count by what a manifest of longest_held_manifest bytes can hold.
 */
#include "engine/commands/split_plan.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/base/digest.h"
#include "engine/base/messages.h"
#include "engine/cipher/image_cipher.h"
#include "engine/commands/piece_table.h"
#include "engine/manifest/check_data.h"
#include "engine/manifest/join_scripts.h"
#include "engine/manifest/piece_manifest.h"
#include "engine/manifest/sums_file.h"
#include "engine/password/chunk_sealer.h"
#include "engine/recovery/split_recovery.h"
#include "foundation/number_text.h"
#include "foundation/path_parts.h"
#include "foundation/profile_file.h"

namespace sundrel {
namespace {

// The enciphered image's length field is signed 32-bit.
constexpr std::int64_t longest_enciphered_source = std::int64_t{1} << 31;

// More recovery pieces than this never fit a set: refused by the plan's checks, and no
// more are named or counted before them.
constexpr int most_recovery_pieces = 255;

// Truncation toward zero to 64 bits; 0 for what has no integer value.
std::int64_t real_to_int64(double value) {
    // 9.2e18 stays below the int64 maximum of about 9.223e18, so the cast is defined for every
    // value that passes; NaN and infinities also give 0.
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) {
        return 0;
    }
    return static_cast<std::int64_t>(value);
}

std::int64_t image_length_of(const SplitPlan& plan, std::int64_t f) {
    // A stream has no known length, so its image length is -1 too.
    if (f < 0) {
        return -1;
    }
    // A password image takes precedence over the cipher. Sources of 2^31 bytes or more keep their
    // plain length here and are refused by source_refusal when enciphered.
    return plan.with_password                               ? password_image_length(f)
           : plan.encipher && f < longest_enciphered_source ? enciphered_length(f)
                                                            : f;
}

// S as the size box gives it, in bytes; 0 or less for none.
std::int64_t asked_piece_size(const SplitRequest& request) {
    // E.g. a unit factor of 1024 and a size text of 2 give 2048 bytes.
    return real_to_int64(static_cast<double>(request.unit_factor) *
                         text_to_number(normalise_number_text(request.size_text)));
}

// N and S for the mode: by count S is F / N; by size every piece at most S bytes, so
// that a piece fits the medium S was picked for, and the remainder makes one more,
// smaller piece. No size gives no pieces.
void count_pieces(SplitPlan& plan, const SplitRequest& request) {
    if (plan.by_count()) {
        plan.count = real_to_int(text_to_number(normalise_number_text(request.count_text)));
        // S comes from the plain file length, truncated: F 10 and N 3 give S 3, and
        // fixed_piece_end puts the remainder in the last piece.
        plan.piece_size = plan.count >= 1 ? real_to_int64(static_cast<double>(plan.file_length) /
                                                          static_cast<double>(plan.count))
                                          : 0;
    } else if (plan.by_size()) {
        plan.piece_size = asked_piece_size(request);
        const std::int64_t s = plan.piece_size;
        // Ceiling of image / S: image 10 and S 3 give 3 + 1 = 4 pieces; a stream's -1 length gives
        // 0.
        const std::int64_t count =
            s <= 0 || plan.image_length < 0
                ? 0
                : plan.image_length / s + (plan.image_length % s != 0 ? 1 : 0);
        // A count beyond int32 becomes 0, which refusal() rejects as out of range.
        plan.count = count > std::numeric_limits<std::int32_t>::max() ? 0 : count;
    }
}

// The largest piece from the request's numbers; the image stands for a keyword's.
std::int64_t largest_piece_of(const SplitPlan& plan, const SplitRequest& request) {
    const std::int64_t image = plan.image_length;
    if (plan.by_count()) {
        const std::int64_t n = plan.count;
        if (n >= 1) {
            // All but the last piece hold F / N bytes and the last holds the rest of the image: F
            // 10 and N 3 give 10 - 2 * 3 = 4, or more when the cipher makes the image longer than
            // F.
            return image - (n - 1) * (plan.file_length / n);
        }
    } else if (plan.by_size()) {
        const std::int64_t s = asked_piece_size(request);
        if (s >= 1) {
            // By size the first piece is the largest, unless the whole image is shorter than S.
            return std::min(s, image);
        }
    }
    return image;
}

std::vector<RecipientFile> recipient_files_of(const SplitPlan& plan) {
    std::vector<RecipientFile> files;
    if (plan.options.write_sums) {
        files.push_back({RecipientFileKind::sums, sums_path_of(plan.save_directory, plan.source)});
    }
    if (plan.options.write_join_scripts) {
        files.push_back(
            {RecipientFileKind::join_sh, join_sh_path_of(plan.save_directory, plan.source)});
        files.push_back(
            {RecipientFileKind::join_cmd, join_cmd_path_of(plan.save_directory, plan.source)});
    }
    return files;
}

}  // namespace

SplitPlan plan_split(const SplitRequest& request, const AppOptions& options,
                     std::int64_t source_size, std::optional<std::int64_t> parts) {
    SplitPlan plan;
    plan.mode = request.mode;
    plan.options = options;
    plan.with_password = request.with_password;
    plan.stream = source_size < 0;
    // The password stream takes the compatible cipher's place.
    plan.encipher = options.encrypt_pieces && !request.with_password;
    plan.source = request.source_path;
    plan.save_directory = request.save_directory;
    plan.keyword = request.keyword;
    plan.file_length = source_size;
    plan.image_length = image_length_of(plan, source_size);
    count_pieces(plan, request);
    // A keyword split's count is taken from the counting pass when it is given; count_pieces does
    // not set it in this mode.
    if (plan.by_keyword() && parts) {
        plan.count = *parts;
    }
    plan.largest_piece = largest_piece_of(plan, request);
    // Capped at 255 names even if the options ask for more.
    plan.recovery_paths =
        recovery_paths_of(request.save_directory, request.source_path,
                          std::min(options.recovery_pieces, most_recovery_pieces));
    plan.name_style =
        options.numbered_pieces ? PieceNameStyle::numbered : PieceNameStyle::underscore;
    // Digits follow the count so that piece names are equally wide; a stream's count is unknown,
    // so 0 is passed.
    plan.digits = numbered_digits(plan.stream ? 0 : plan.count);
    plan.manifest_path = manifest_path_of(request.source_path);
    plan.recipient_files = recipient_files_of(plan);
    // Backup and recovery bytes feed the progress total and planned_writes; a stream gets neither
    // here.
    plan.backup_bytes =
        options.backup_before_split && !plan.stream ? std::max<std::int64_t>(source_size, 0) : 0;
    plan.recovery_bytes = options.recovery_pieces > 0 && !plan.stream
                              ? std::max<std::int64_t>(plan.largest_piece, 0)
                              : 0;
    return plan;
}

std::int64_t SplitPlan::progress_total() const {
    return progress_before_recovery() + recovery_bytes;
}

std::int64_t SplitPlan::progress_before_recovery() const {
    // A keyword split reads the image twice, once to count parts and once to write them: image
    // 1000 with a backup of 1000 gives 3000.
    return backup_bytes + (by_keyword() ? 2 : 1) * std::max<std::int64_t>(image_length, 0);
}

std::string SplitPlan::piece_path(std::int64_t n) const {
    return piece_path_of(save_directory, source, n, name_style, digits);
}

std::vector<PlannedWrite> SplitPlan::planned_writes() const {
    const std::string pieces_folder = directory_of(piece_path_of(save_directory, source, 1));
    // The largest_piece guard keeps recovery * largest_piece, at most 255 times the piece, within
    // int64; past it the recovery bytes count as 0.
    const std::int64_t recovery = std::clamp(options.recovery_pieces, 0, most_recovery_pieces);
    const std::int64_t all_recovery =
        largest_piece > std::numeric_limits<std::int64_t>::max() / (most_recovery_pieces + 1)
            ? 0
            : recovery * largest_piece;
    return {
        {directory_of(source), backup_bytes},
        {pieces_folder, std::max<std::int64_t>(image_length, 0)},
        {pieces_folder, all_recovery},
    };
}

std::int64_t SplitPlan::most_pieces() const {
    const auto longest_recovery_path = static_cast<std::int64_t>(
        recovery_paths.empty() ? std::size_t{0} : recovery_paths.back().size());
    // What the manifest's fixed frame leaves for piece lines, given the recovery count, the
    // longest recovery path and the source path's length.
    std::int64_t room =
        longest_held_manifest - manifest_frame_bound(options.recovery_pieces,
                                                     longest_recovery_path,
                                                     static_cast<std::int64_t>(source.size()));
    // Pieces whose numbers are as wide take lines as long: their paths differ in digits
    // only, and a size is never written wider than the largest piece's. Each piece costs
    // a merge its lines, their index and its entry in the merge's table.
    const std::string size_text = number_text(std::max({largest_piece, piece_size, std::int64_t{0}}));
    const std::string hash(digest_hex_digits(DigestKind::xxh128), '0');
    std::int64_t fitting = 0;
    // Walks piece numbers by width: 1 to 9, then 10 to 99 and so on, with first the smallest
    // number of each width. The int32 bound ends the walk past the largest count a plan keeps.
    for (std::int64_t first = 1; room > 0 && first <= std::numeric_limits<std::int32_t>::max();
         first *= 10) {
        std::int64_t line = manifest_line_size(piece_size_key(first), size_text) +
                            manifest_line_size(piece_hash_key(first), hash);
        if (options.write_piece_paths) {
            line += manifest_line_size(piece_key(first), piece_path(first));
        }
        line += ProfileFile::index_bytes(options.write_piece_paths ? 3 : 2) +
                PieceTable::held_bytes(file_name_of(piece_path(first)).size(), hash.size() / 2);
        // How many numbers have as many digits as first: 9 of one digit, 90 of two.
        const std::int64_t width_count = first * 9;
        // Worked: with room 1500 and one-digit lines of 100, all 9 fit and 600 is left; if
        // two-digit lines cost 110, then 600 / 110 = 5 more fit, for 14.
        if (room / line < width_count) {
            return fitting + room / line;
        }
        fitting += width_count;
        room -= width_count * line;
    }
    return fitting;
}

std::string SplitPlan::count_refusal_reason() const {
    // longest_held_manifest >> 20 states the limit in whole mebibytes, truncated.
    return messages::manifest_outgrown_head + number_text(longest_held_manifest >> 20) +
           messages::manifest_outgrown_middle + number_text(most_pieces()) +
           messages::manifest_outgrown_tail;
}

std::int64_t SplitPlan::last_stream_number() const {
    // Underscore names set no width limit, so only the manifest bounds a stream's count.
    if (name_style != PieceNameStyle::numbered) {
        return std::numeric_limits<std::int64_t>::max();
    }
    std::int64_t last = 0;
    for (std::size_t digit = 0; digit < digits; ++digit) {
        // As many nines as digits: 3 digits give 999, the last number whose name stays as wide as
        // planned.
        last = last * 10 + 9;
    }
    return last;
}

std::string SplitPlan::source_refusal() const {
    // Checked before the sign of the size, so an oversized enciphered source gets its own message.
    if (encipher && file_length >= longest_enciphered_source) {
        return messages::cipher_too_large;
    }
    if (file_length < 0) {
        return messages::size_wrong;
    }
    return {};
}

std::string SplitPlan::refusal() const {
    if (const std::string refused = source_refusal(); !refused.empty()) {
        return refused;
    }
    // Outside keyword mode the count must be from 1 to F: no more pieces than bytes.
    if (!by_keyword() && (count > file_length || count < 1)) {
        return std::string(messages::count_wrong);
    }
    // By size a single piece is the image itself, enciphered or not.
    if (count == 1 && (image_length == file_length || by_size())) {
        return std::string(messages::single_piece);
    }
    if (!recovery_count_fits(count, options.recovery_pieces)) {
        return std::string(messages::too_many_fragments);
    }
    if (options.write_join_scripts && (encipher || with_password)) {
        return std::string(messages::join_script_enciphered);
    }
    // No manifest larger than a merge reads.
    if (!manifest_fits(count)) {
        return std::string(messages::count_wrong);
    }
    return {};
}

std::string SplitPlan::refusal_reason() const {
    // Repeats refusal()'s range test, so a count_wrong that remains can only be the manifest's,
    // whose reason names the byte limit and most_pieces.
    const bool count_out_of_range = !by_keyword() && (count > file_length || count < 1);
    return refusal() == messages::count_wrong && !count_out_of_range ? count_refusal_reason()
                                                                     : std::string();
}

std::string SplitPlan::stream_refusal() const {
    // A stream is split only by size and never with the compatible cipher.
    if (!by_size() || options.encrypt_pieces) {
        return messages::read_failed;
    }
    // Without a positive size, each run would take nothing.
    if (piece_size < 1) {
        return messages::count_wrong;
    }
    if (options.write_join_scripts && with_password) {
        return messages::join_script_enciphered;
    }
    return {};
}

}  // namespace sundrel
