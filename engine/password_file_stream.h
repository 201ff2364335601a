#pragma once

#include <memory>

#include "engine/file_system.h"
#include "engine/image_stream.h"
#include "engine/password_stream.h"

namespace sundrel {

// The image of a password split: the source as one encrypted stream under `key`, of
// password_stream_length(source size) bytes. The source is read and encrypted on a
// thread of its own a few blocks ahead of the reader, so the encryption runs beside the
// hashing and writing of the pieces. `plain` (when given) receives the source's bytes,
// once each, on that thread; it is complete once the last byte of the image was taken.
std::unique_ptr<ImageStream> password_file_stream(InputFile& source, const PasswordKey& key,
                                                  KeyedFileHash* plain);

}  // namespace sundrel
