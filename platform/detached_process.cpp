#include "platform/detached_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace sundrel {

namespace {

// Everything the children need is prepared before the fork: after it only
// async-signal-safe calls may run.
std::vector<char*> argument_vector(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

// In a child: runs the program without our signal mask and terminal; never returns.
[[noreturn]] void run_program(char* const* argv) {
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
    ::execvp(argv[0], argv);
    ::_exit(127);
}

void reap(pid_t child) {
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// In the middle child: whether the program is still running or ended with status 0
// after `patience`, checked every 10 ms.
bool watch(pid_t program, std::chrono::milliseconds patience) {
    const timespec step{0, 10'000'000};
    for (auto waited = std::chrono::milliseconds(0); waited < patience;
         waited += std::chrono::milliseconds(10)) {
        int status = 0;
        const pid_t ended = ::waitpid(program, &status, WNOHANG);
        if (ended == program) {
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        if (ended < 0 && errno != EINTR) {
            return false;
        }
        ::nanosleep(&step, nullptr);
    }
    return true;
}

}  // namespace

std::string opener_argument(const std::string& path) {
    return !path.empty() && path.front() == '-' ? "./" + path : path;
}

// The program runs as a grandchild in a session of its own; the middle child ends at
// once, so init reaps the program and neither waits for the other.
void start_detached(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        return;
    }
    const std::vector<char*> argv = argument_vector(arguments);
    const pid_t child = ::fork();
    if (child < 0) {
        return;
    }
    if (child == 0) {
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            run_program(argv.data());
        }
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    reap(child);
}

// As start_detached, but the middle child watches the program first and sends its
// verdict through a pipe.
bool start_detached_watched(const std::vector<std::string>& arguments,
                            std::chrono::milliseconds patience) {
    if (arguments.empty()) {
        return false;
    }
    const std::vector<char*> argv = argument_vector(arguments);
    int verdict_pipe[2];
    if (::pipe2(verdict_pipe, O_CLOEXEC) != 0) {
        return false;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(verdict_pipe[0]);
        ::close(verdict_pipe[1]);
        return false;
    }
    if (child == 0) {
        ::close(verdict_pipe[0]);
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            run_program(argv.data());
        }
        const char verdict = grandchild > 0 && watch(grandchild, patience) ? '1' : '0';
        while (::write(verdict_pipe[1], &verdict, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(verdict_pipe[1]);
    char verdict = '0';
    ssize_t got = 0;
    while ((got = ::read(verdict_pipe[0], &verdict, 1)) < 0 && errno == EINTR) {
    }
    ::close(verdict_pipe[0]);
    reap(child);
    return got == 1 && verdict == '1';
}

}  // namespace sundrel
