/*
 * Helpers for a split's recovery pieces: whether the counts fit one set, their paths numbered from
 * 1, and their manifest keys once written.
 */
#include "engine/recovery/split_recovery.h"

#include "engine/manifest/naming.h"
#include "engine/manifest/recovery_keys.h"
#include "engine/recovery/recovery_coder.h"
#include "foundation/number_text.h"

namespace sundrel {

bool recovery_count_fits(std::int64_t pieces, int recovery) {
    // pieces is checked against max_fragments before it is narrowed to int, so a large 64-bit
    // count can't wrap into one that fits.
    return recovery == 0 || (pieces <= RecoveryCoder::max_fragments &&
                             RecoveryCoder::fits(static_cast<int>(pieces), recovery));
}

std::vector<std::string> recovery_paths_of(const std::string& save_directory,
                                           const std::string& source, int recovery) {
    std::vector<std::string> paths;
    for (int i = 1; i <= recovery; ++i) {
        paths.push_back(recovery_piece_path_of(save_directory, source, i));
    }
    return paths;
}

StepResult record_recovery_pieces(const RecoveryWriteResult& written, bool record_paths,
                                  ManifestWriter& manifest) {
    if (!written.ok()) {
        // A failed write is passed on with its failure and path, and no key is added.
        return written;
    }
    bool ok = manifest.add_value(recovery_keys::count,
                                 number_text(static_cast<std::int64_t>(written.recovery.size())));
    // Keys are numbered from 1 in the order of written.recovery. Once one add fails, ok
    // short-circuits the rest, so nothing more is added and the result is a manifest failure with
    // no path.
    std::int64_t i = 0;
    for (const FileCheckEntry& entry : written.recovery) {
        const std::string number = number_text(++i);
        ok = ok &&
             (!record_paths || manifest.add_value(recovery_keys::path_prefix + number, entry.path));
        ok = ok &&
             manifest.add_value(recovery_keys::size_prefix + number, number_text(entry.size)) &&
             manifest.add_value(recovery_keys::hash_prefix + number, entry.hash);
    }
    return {ok ? StepFailure::none : StepFailure::manifest, {}};
}

}  // namespace sundrel
