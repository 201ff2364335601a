#pragma once

#include <memory>

#include "engine/base/file_system.h"
#include "engine/password/password_stream.h"
#include "engine/stream/image_stream.h"

namespace sundrel {

// The image of a password split: the source as one encrypted stream under `key`, of
// password_stream_length(source size) bytes. The source is read and encrypted on a
// thread of its own a few blocks ahead of the reader, so the encryption runs beside the
// hashing and writing of the pieces. `plain` (when given) receives the source's bytes,
// once each, on that thread; it is complete once the last byte of the image was taken.
std::unique_ptr<ImageStream> password_file_stream(InputFile& source, const PasswordKey& key,
                                                  KeyedFileHash* plain);

// The same of a stream of unknown length (standard input): length() is -1 and
// next_some() gives fewer bytes only at the end. `plain_size` gets the count of the
// source's bytes, written on the encrypting thread before the image's last byte is given.
std::unique_ptr<ImageStream> password_stream_of(ImageStream& source, const PasswordKey& key,
                                                KeyedFileHash* plain, std::int64_t& plain_size);

}  // namespace sundrel
