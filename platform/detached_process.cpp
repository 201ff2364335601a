#include "platform/detached_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sundrel {

std::string opener_argument(const std::string& path) {
    return !path.empty() && path.front() == '-' ? "./" + path : path;
}

void start_detached(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        return;
    }
    // Everything the children need is prepared here: after fork only
    // async-signal-safe calls may run.
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child < 0) {
        return;
    }
    if (child == 0) {
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            const int null_device = ::open("/dev/null", O_RDWR);
            if (null_device >= 0) {
                ::dup2(null_device, STDIN_FILENO);
                ::dup2(null_device, STDOUT_FILENO);
                ::dup2(null_device, STDERR_FILENO);
                if (null_device > STDERR_FILENO) {
                    ::close(null_device);
                }
            }
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace sundrel
