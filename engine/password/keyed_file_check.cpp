#include "engine/password/keyed_file_check.h"

#include <memory>

#include "engine/password/chunk_sealer.h"
#include "engine/stream/piece_streamer.h"

namespace sundrel {

bool keyed_file_matches(FileSystem& files, ProgressMeter& meter, const std::string& path,
                        const FileCheck& whole, const PasswordKey& key) {
    // A file of another size isn't read at all.
    if (const auto in = files.open_read(path); !in || in->size() != whole.size) {
        return false;
    }
    // A sealed-chunks set hashes the tags of its chunks: the file is sealed again.
    std::unique_ptr<Digest> hash = key.chunks() ? std::unique_ptr<Digest>(new SealedFileHash(key))
                                                : std::make_unique<KeyedFileHash>(key);
    PieceStreamer streamer(files, meter);
    const PieceState state =
        streamer.stream({path, std::nullopt}, [&hash](std::span<const std::uint8_t> bytes) {
            hash->update(bytes);
            return true;
        });
    return state == PieceState::unchecked && hash->finish_hex() == whole.hash;
}

}  // namespace sundrel
