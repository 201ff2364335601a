#pragma once

namespace sundrel {

// The program's look: the Fusion style in a silver-grey scheme, and a user-interface
// font that has the Chinese characters. Needs the application object.
void apply_app_look();

}  // namespace sundrel
