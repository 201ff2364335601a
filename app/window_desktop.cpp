#include "app/window_desktop.h"

#include <cstdio>

#include <unistd.h>

namespace sundrel {

void WindowDesktop::end_program() {
    // At once, also from inside a command that is letting events run: no close event,
    // no exit question, no unwinding through the command. Settings and files are
    // already on disk, as each is written when it changes; the kernel drops the
    // single-instance lock with the process.
    std::fflush(nullptr);
    ::_exit(0);
}

}  // namespace sundrel
