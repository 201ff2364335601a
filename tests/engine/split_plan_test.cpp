/*
 * Checks plan_split, which turns a SplitRequest, the AppOptions and a source size into a
 * SplitPlan. The plan carries the piece count and sizes, the image length, file paths, a progress
 * total, the writes needed per folder, and a refusal with an optional reason. A table covers
 * counts, sizes and refusals. Other tests cover a password replacing the cipher, progress and
 * room, naming, the manifest's limit on the count, and stream plans, which are asked for with a
 * size of -1. No files are touched: every check reads only plan fields.
 */
#include "engine/commands/split_plan.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/base/messages.h"
#include "engine/manifest/piece_manifest.h"
#include "engine/password/chunk_sealer.h"

namespace sundrel {
namespace {

// Builds every request from one fixed source and save folder. The amount goes into both the count
// and the size text, so one helper serves each mode, and the keyword is set for keyword mode. The
// default kilobyte unit turns a size of "1" into 1024-byte pieces in the table below.
SplitRequest request_of(SplitMode mode, const std::string& amount, std::int32_t unit = unit_kb) {
    SplitRequest request;
    request.source_path = "/data/report.doc";
    request.save_directory = "/out/";
    request.mode = mode;
    request.count_text = amount;
    request.size_text = amount;
    request.unit_factor = unit;
    request.keyword = "==";
    return request;
}

struct PlanCase {
    const char* name;
    SplitRequest request;
    std::function<void(AppOptions&)> options;
    std::int64_t source_size;
    // Given only for keyword mode, as the part count taken on a first pass; empty otherwise.
    std::optional<std::int64_t> parts;
    // What the plan must say.
    std::int64_t image_length;
    std::int64_t count;
    std::int64_t piece_size;
    // The biggest single piece, e.g. 10 bytes by count 3 gives pieces of 3, 3 and 4, so 4.
    std::int64_t largest_piece;
    // An empty string means the plan is accepted.
    std::string refusal;
};

// Leaves the options at their defaults.
void no_change(AppOptions&) {}

// The plan is a function of the request, the options and the size: a table of them.
TEST(SplitPlan, CountsSizesAndRefusals) {
    // 2^31 bytes split four ways is 536870912 per piece; the plan is refused as too large to
    // encipher, and its image length stays the source size.
    const std::int64_t two_gib = std::int64_t{1} << 31;
    // Worked rows: a 10-byte source enciphered as one piece grows to a 16-byte image while
    // piece_size stays 10. Count 250 with 10 recovery pieces is refused. Count 2000000 over
    // 4000000 bytes makes 2-byte pieces but is refused as a count.
    const PlanCase cases[] = {
        {"by count", request_of(SplitMode::by_count, "3"), no_change, 10, {}, 10, 3, 3, 4, ""},
        {"a negative count reads as its size", request_of(SplitMode::by_count, "-3"), no_change,
         9, {}, 9, 3, 3, 3, ""},
        {"by size, a smaller piece last", request_of(SplitMode::by_size, "1"), no_change, 2500,
         {}, 2500, 3, 1024, 1024, ""},
        {"by size in bytes", request_of(SplitMode::by_size, "4", unit_byte), no_change, 10, {},
         10, 3, 4, 4, ""},
        {"enciphered: the image is whole blocks",
         request_of(SplitMode::by_count, "1"),
         [](AppOptions& o) { o.encrypt_pieces = true; }, 10, {}, 16, 1, 10, 16, ""},
        {"more pieces than bytes", request_of(SplitMode::by_count, "11"), no_change, 10, {}, 10,
         11, 0, 10, messages::count_wrong},
        {"no count", request_of(SplitMode::by_count, "0"), no_change, 10, {}, 10, 0, 0, 10,
         messages::count_wrong},
        {"one piece by size", request_of(SplitMode::by_size, "1"), no_change, 1000, {}, 1000, 1,
         1024, 1000, messages::single_piece},
        {"one piece by count, plain", request_of(SplitMode::by_count, "1"), no_change, 1000, {},
         1000, 1, 1000, 1000, messages::single_piece},
        {"too many pieces for recovery", request_of(SplitMode::by_count, "250"),
         [](AppOptions& o) { o.recovery_pieces = 10; }, 1000, {}, 1000, 250, 4, 4,
         messages::too_many_fragments},
        {"join scripts for enciphered pieces", request_of(SplitMode::by_count, "2"),
         [](AppOptions& o) {
             // The 100-byte source grows to a 104-byte image; the four extra bytes fall to the
             // last piece, making it 54 against 50, and the plan is still refused because join
             // scripts cannot handle enciphered pieces.
             o.encrypt_pieces = true;
             o.write_join_scripts = true;
         },
         100, {}, 104, 2, 50, 54, messages::join_script_enciphered},
        {"too large to encipher", request_of(SplitMode::by_count, "4"),
         [](AppOptions& o) { o.encrypt_pieces = true; }, two_gib, {}, two_gib, 4, two_gib / 4,
         two_gib / 4, messages::cipher_too_large},
        {"a keyword's parts once counted", request_of(SplitMode::by_keyword, ""), no_change, 500,
         7, 500, 7, 0, 500, ""},
        {"a keyword's single part", request_of(SplitMode::by_keyword, ""), no_change, 500, 1,
         500, 1, 0, 500, messages::single_piece},
        {"a manifest larger than a merge reads", request_of(SplitMode::by_count, "2000000"),
         no_change, 4000000, {}, 4000000, 2000000, 2, 2, messages::count_wrong},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        AppOptions options;
        // Options start fresh for every case, so one row's changes never reach another.
        c.options(options);
        const SplitPlan plan = plan_split(c.request, options, c.source_size, c.parts);
        EXPECT_EQ(plan.image_length, c.image_length);
        EXPECT_EQ(plan.count, c.count);
        EXPECT_EQ(plan.piece_size, c.piece_size);
        EXPECT_EQ(plan.largest_piece, c.largest_piece);
        EXPECT_EQ(plan.refusal(), c.refusal);
    }
}

// A password's image is the sealed chunks, whatever the cipher option says.
TEST(SplitPlan, APasswordTakesTheCiphersPlace) {
    SplitRequest request = request_of(SplitMode::by_count, "4");
    request.with_password = true;
    AppOptions options;
    options.encrypt_pieces = true;
    // With a password set, the cipher option is ignored: encipher stays false and the image length
    // is the sealed-chunk length for 100000 bytes.
    const SplitPlan plan = plan_split(request, options, 100000);
    EXPECT_FALSE(plan.encipher);
    EXPECT_EQ(plan.image_length, password_image_length(100000));
    EXPECT_EQ(plan.refusal(), "");
}

// One percentage for the command, and one room check for what it writes where.
TEST(SplitPlan, ProgressAndRoomCoverTheBackupTheImageAndTheRecoveryPieces) {
    AppOptions options;
    options.backup_before_split = true;
    options.recovery_pieces = 2;
    const SplitPlan by_count = plan_split(request_of(SplitMode::by_count, "4"), options, 1000);
    // The 1000-byte backup, the 1000-byte image, plus one 250-byte piece for recovery.
    EXPECT_EQ(by_count.progress_total(), 1000 + 1000 + 250);
    const auto writes = by_count.planned_writes();
    ASSERT_EQ(writes.size(), 3u);
    // The backup is written beside the source, in its folder; the pieces go to the save folder.
    EXPECT_EQ(writes[0].folder, "/data/");
    EXPECT_EQ(writes[0].bytes, 1000);
    EXPECT_EQ(writes[1].folder, "/out/");
    EXPECT_EQ(writes[1].bytes, 1000);
    // Room needs both recovery pieces, 2 × 250, though progress above counted only 250.
    EXPECT_EQ(writes[2].bytes, 2 * 250);
    // A keyword's image is read twice: once to count its parts.
    const SplitPlan by_keyword = plan_split(request_of(SplitMode::by_keyword, ""), options, 1000, 3);
    // The backup, two reads of the image, and a final 1000; with unknown part sizes, a keyword
    // plan's largest piece is the whole image, as in the table.
    EXPECT_EQ(by_keyword.progress_total(), 1000 + 2 * 1000 + 1000);
}

// Names follow the options as read once, and the count's width for numbered pieces.
TEST(SplitPlan, NamesThePiecesAndTheFilesBesideThem) {
    AppOptions options;
    options.numbered_pieces = true;
    options.write_sums = true;
    options.write_join_scripts = true;
    options.recovery_pieces = 1;
    // 1500 pieces need four digits, hence the .0001 suffix; the manifest goes beside the source,
    // not into the save folder.
    const SplitPlan plan = plan_split(request_of(SplitMode::by_count, "1500"), options, 3000);
    EXPECT_EQ(plan.piece_path(1), "/out/report.doc.0001");
    EXPECT_EQ(plan.manifest_path, "/data/report.qorvani");
    ASSERT_EQ(plan.recovery_paths.size(), 1u);
    // Recipient files come in a fixed order: sums, then the shell join script, then the cmd join
    // script.
    ASSERT_EQ(plan.recipient_files.size(), 3u);
    EXPECT_EQ(plan.recipient_files[0].kind, RecipientFileKind::sums);
    EXPECT_EQ(plan.recipient_files[1].kind, RecipientFileKind::join_sh);
    EXPECT_EQ(plan.recipient_files[2].kind, RecipientFileKind::join_cmd);
}

// The count is bounded by the manifest's lines as they will be written: the largest
// count is accepted, one more is refused with the limit and that count as its reason,
// and a longer path or a path per piece leaves room for fewer.
TEST(SplitPlan, TheManifestsLimitBoundsTheCountAndIsToldAsTheReason) {
    struct LimitCase {
        const char* name;
        std::string folder;
        bool piece_paths;
    };
    const LimitCase cases[] = {
        {"short paths", "/out/", true},
        {"long paths", "/out/" + std::string(200, 'f') + "/", true},
        {"no paths", "/out/" + std::string(200, 'f') + "/", false},
    };
    std::vector<std::int64_t> most;
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        AppOptions options;
        options.write_piece_paths = c.piece_paths;
        SplitRequest request = request_of(SplitMode::by_count, "1");
        request.save_directory = c.folder;
        // 1 TiB is large enough that the manifest, not the source, limits the count.
        const std::int64_t size = std::int64_t{1} << 40;
        // More pieces are smaller ones, whose sizes take fewer digits: the largest count
        // is where a count and the room its pieces leave agree.
        std::int64_t fitting = plan_split(request, options, size).most_pieces();
        // The loop runs to a fixed point: each count's most_pieces becomes the next count tried,
        // until the two agree.
        for (std::int64_t tried = 0; tried != fitting;) {
            tried = fitting;
            request.count_text = std::to_string(tried);
            fitting = plan_split(request, options, size).most_pieces();
        }
        most.push_back(fitting);
        request.count_text = std::to_string(fitting);
        const SplitPlan largest = plan_split(request, options, size);
        EXPECT_EQ(largest.refusal(), "");
        EXPECT_EQ(largest.refusal_reason(), "");
        request.count_text = std::to_string(fitting + 1);
        const SplitPlan over = plan_split(request, options, size);
        EXPECT_EQ(over.refusal(), messages::count_wrong);
        // The reason gives the manifest limit in MiB (longest_held_manifest shifted right by 20)
        // and the most pieces that would fit.
        EXPECT_EQ(over.refusal_reason(), messages::manifest_outgrown_head +
                                             std::to_string(longest_held_manifest >> 20) +
                                             messages::manifest_outgrown_middle +
                                             std::to_string(over.most_pieces()) +
                                             messages::manifest_outgrown_tail);
    }
    // A short folder allows at least 200000 pieces; a 200-character folder written on every line
    // allows fewer, and with no per-piece paths the same long folder costs nothing per line, so
    // more fit.
    EXPECT_GE(most[0], 200000);
    EXPECT_LT(most[1], most[0]);
    EXPECT_GT(most[2], most[1]);
    // A count refused for its own sake says nothing more.
    const SplitPlan too_many = plan_split(request_of(SplitMode::by_count, "11"), {}, 10);
    EXPECT_EQ(too_many.refusal(), messages::count_wrong);
    EXPECT_EQ(too_many.refusal_reason(), "");
}

// A stream's plan: by size only, no cipher, and its names as wide as for three digits.
TEST(SplitPlan, AStreamIsCutBySizeAlone) {
    struct StreamCase {
        const char* name;
        SplitRequest request;
        std::function<void(AppOptions&)> options;
        bool with_password;
        std::string refusal;
    };
    const StreamCase cases[] = {
        {"by size", request_of(SplitMode::by_size, "1"), no_change, false, ""},
        {"by count", request_of(SplitMode::by_count, "3"), no_change, false,
         messages::read_failed},
        {"enciphered", request_of(SplitMode::by_size, "1"),
         [](AppOptions& o) { o.encrypt_pieces = true; }, false, messages::read_failed},
        {"no size", request_of(SplitMode::by_size, "0"), no_change, false,
         messages::count_wrong},
        {"join scripts with a password", request_of(SplitMode::by_size, "1"),
         [](AppOptions& o) { o.write_join_scripts = true; }, true,
         messages::join_script_enciphered},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        AppOptions options;
        // Numbered pieces are set for every case, which is why each stream's last number is 999.
        options.numbered_pieces = true;
        c.options(options);
        SplitRequest request = c.request;
        request.with_password = c.with_password;
        // A source size of -1 asks for a stream. Only by-size is accepted: by count or with the
        // cipher is refused with the read-failed message. A size of zero is refused as a wrong
        // count, and a password with join scripts as enciphered.
        const SplitPlan plan = plan_split(request, options, -1);
        EXPECT_TRUE(plan.stream);
        EXPECT_EQ(plan.stream_refusal(), c.refusal);
        EXPECT_EQ(plan.last_stream_number(), 999);
    }
}

}  // namespace
}  // namespace sundrel
