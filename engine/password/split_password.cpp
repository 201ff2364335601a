/*
 * Makes one split's password key once and routes the rest through it. ask() derives a key of the
 * sealed-chunks form, open_image() wraps the source in an encrypted image that feeds whole_hash_,
 * and write_keys() hands the parameters and key to write_password_lock.
 */
#include "engine/password/split_password.h"

#include "engine/base/messages.h"
#include "engine/password/password_file_stream.h"
#include "engine/password/password_manifest.h"

namespace sundrel {

std::unique_ptr<SplitPassword> SplitPassword::ask(Prompter& prompter,
                                                  const std::optional<KeyParameters>& parameters,
                                                  std::string& refusal) {
    const SecretBytes password = prompter.ask_password(PasswordAsk::new_password);
    if (password.empty()) {
        refusal = messages::password_needed;
        return nullptr;
    }
    // Parameters passed in are reused as given; without them a fresh random salt is drawn.
    const KeyParameters chosen = parameters ? *parameters : new_key_parameters();
    // ask() always derives with KeyedCheck::chunk_tags and a fresh chunk seal, so each split made
    // here is of the sealed-chunks form.
    auto key = PasswordKey::derive(password, chosen, KeyedCheck::chunk_tags, new_chunk_seal());
    if (!key) {
        refusal = messages::password_key_failed;
        return nullptr;
    }
    return std::make_unique<SplitPassword>(chosen, std::move(*key));
}

std::unique_ptr<ImageStream> SplitPassword::open_image(InputFile& source) {
    return password_file_stream(source, key_, &whole_hash_);
}

std::unique_ptr<ImageStream> SplitPassword::open_image(ImageStream& source,
                                                       std::int64_t& plain_size) {
    return password_stream_of(source, key_, &whole_hash_, plain_size);
}

bool SplitPassword::write_keys(ManifestWriter& manifest) const {
    return write_password_lock(manifest, parameters_, key_);
}

}  // namespace sundrel
