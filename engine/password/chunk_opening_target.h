#pragma once

#include <memory>

#include "engine/base/file_system.h"
#include "engine/password/password_stream.h"
#include "engine/stream/target_sink.h"

namespace sundrel {

// The target of the merge of a sealed-chunks set (see chunk_sealer.h): the joined
// pieces gathered into blocks of whole chunks, each chunk opened on the sealing workers
// in its place, and the plain bytes written in order. After a chunk fails its tag
// nothing more is written (the pieces are still taken, so that their checks run to the
// end) and undecipherable() is true. plain_hash() is the keyed hash of the tags that
// "完整文件校验" holds.
std::unique_ptr<TargetSink> chunk_opening_target(OutputFile& out, const PasswordKey& key);

}  // namespace sundrel
