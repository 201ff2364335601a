#pragma once

#include "engine/base/prompter.h"
#include "engine/password/password_stream.h"

namespace sundrel {

// Asks for a password in a dialog without an owner, modal to the whole program. A new
// password is typed twice, and OK waits until both agree. Empty when the user cancels.
// `tries_left` (this one included) goes into the text of a password asked again.
SecretBytes run_password_dialog(PasswordAsk kind, int tries_left = 0);

}  // namespace sundrel
