#pragma once

#include <memory>

#include "engine/base/file_system.h"
#include "engine/password/password_stream.h"
#include "engine/stream/target_sink.h"

namespace sundrel {

// The target of a password split's merge, of the set's form: decrypts the joined pieces
// as they come and writes the plain bytes. After a chunk fails authentication nothing more is
// written (the pieces are still taken, so that their checks run to the end) and undecipherable() is
// true. plain_hash() is the keyed hash that "完整文件校验" holds.
std::unique_ptr<TargetSink> decrypting_target(OutputFile& out, const PasswordKey& key);

}  // namespace sundrel
