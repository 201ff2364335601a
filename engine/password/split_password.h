#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/base/file_system.h"
#include "engine/base/prompter.h"
#include "engine/manifest/piece_manifest.h"
#include "engine/password/key_parameters.h"
#include "engine/password/password_stream.h"
#include "engine/stream/image_stream.h"

namespace sundrel {

// The password side of one split: the key of a new password, made once before any
// piece is written, then the image of sealed chunks, the manifest's password keys and
// the keyed hash of the chunks' tags.
class SplitPassword {
  public:
    // Asks for a new password and derives its key under `parameters` (a fresh salt when
    // none are given); Argon2id's memory is released on return. Null with the message to
    // show when there is no password or no key.
    static std::unique_ptr<SplitPassword> ask(Prompter& prompter,
                                              const std::optional<KeyParameters>& parameters,
                                              std::string& refusal);

    std::unique_ptr<ImageStream> open_image(InputFile& source);
    // Of a stream of unknown length; `plain_size` gets its length once all was taken.
    std::unique_ptr<ImageStream> open_image(ImageStream& source, std::int64_t& plain_size);
    bool write_keys(ManifestWriter& manifest) const;
    // The value of "完整文件校验" (the tags' keyed hash), once the whole image was taken.
    std::string whole_hash() { return whole_hash_.finish_hex(); }

    SplitPassword(const KeyParameters& parameters, PasswordKey key)
        : parameters_(parameters), key_(std::move(key)), whole_hash_(key_) {}

  private:
    KeyParameters parameters_;
    PasswordKey key_;
    KeyedFileHash whole_hash_;
};

}  // namespace sundrel
