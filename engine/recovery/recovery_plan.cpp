/*
 * Reads the recovery pieces' entries out of a manifest. It reads the count key first, then a path,
 * size and hash key for each number from 1 to the count, resolving each path against the folder
 * and normalising it. Any bad key makes the whole result empty, never partial.
 */
#include "engine/recovery/recovery_plan.h"

#include "engine/manifest/check_data.h"
#include "engine/manifest/manifest_paths.h"
#include "engine/manifest/naming.h"
#include "engine/manifest/recovery_keys.h"
#include "engine/recovery/recovery_coder.h"
#include "engine/recovery/recovery_writer.h"
#include "foundation/number_text.h"

namespace sundrel {

std::vector<FileCheckEntry> read_recovery_entries(FileSystem& files, const PieceManifest& manifest,
                                                  const std::string& folder,
                                                  const std::string& target) {
    const auto count = parse_check_size(manifest.value(recovery_keys::count));
    // A count no coder could have written is not read key by key.
    if (!count || *count < 1 || *count > RecoveryCoder::max_fragments) {
        return {};
    }
    std::vector<FileCheckEntry> entries;
    for (std::int64_t i = 1; i <= *count; ++i) {
        const std::string number = number_text(i);
        std::string recorded = manifest.value(recovery_keys::path_prefix + number);
        // An absent or empty path key falls back to the default name for recovery piece i beside
        // the manifest.
        if (recorded.empty()) {
            recorded = recovery_piece_path_of(folder, target, i);
        }
        const auto size = parse_check_size(manifest.value(recovery_keys::size_prefix + number));
        std::string hash = manifest.value(recovery_keys::hash_prefix + number);
        std::string path = normalised_path(files, resolve_piece_path(files, recorded, folder));
        // One bad entry discards the entries already read, so callers never see a partial list.
        if (!size || !is_piece_hash_text(hash) || path.empty()) {
            return {};
        }
        entries.push_back({std::move(path), *size, std::move(hash)});
    }
    return entries;
}

}  // namespace sundrel
