#pragma once

#include <memory>

#include "engine/base/file_system.h"
#include "engine/password/password_stream.h"
#include "engine/stream/image_stream.h"

namespace sundrel {

// The image of a password split in the sealed-chunks form (see chunk_sealer.h) under
// `key`, of password_image_length(source size) bytes. The source is read a few blocks
// ahead of the reader, and its chunks are sealed on several threads at once, beside the
// hashing and writing of the pieces. `tags` (when given) receives the chunks' tags in
// order, on the reader's thread; it is complete once the last byte of the image was
// taken.
std::unique_ptr<ImageStream> password_file_stream(InputFile& source, const PasswordKey& key,
                                                  KeyedFileHash* tags);

// The same of a stream of unknown length (standard input): length() is -1 and
// next_some() gives fewer bytes only at the end. `plain_size` gets the count of the
// source's bytes before the image's last byte is given.
std::unique_ptr<ImageStream> password_stream_of(ImageStream& source, const PasswordKey& key,
                                                KeyedFileHash* tags, std::int64_t& plain_size);

}  // namespace sundrel
