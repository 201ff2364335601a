/*
 * Launches the real command-line program as a child process and collects what it did. start_cli_on
 * forks, puts the child in a new session, moves it into `directory`, sets up descriptors 0 to 2
 * and execs SUNDREL_CLI_PATH. start_cli opens the output file in the parent and passes it on.
 * run_cli sends both output streams into files in a temporary directory, waits for the child, and
 * reads back its exit status, output and peak memory.
 */
#include "tests/support/cli_run.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace sundrel::testing {

pid_t start_cli_on(const std::vector<std::string>& arguments, const std::string& directory,
                   int input, int output, const std::string& err_path) {
    const pid_t child = fork();
    if (child == 0) {
        // A session of its own: no terminal to ask on, even when the tests run on one.
        setsid();
        if (chdir(directory.c_str()) != 0) {
            // Code 127 is the child's exit status both here and when execv fails, so the parent
            // cannot tell a bad directory from a missing program.
            _exit(127);
        }
        // The error file is opened in the child after chdir, so a relative err_path is resolved
        // against `directory`. The output file is opened by the parent, so it resolves against the
        // parent's working directory.
        const int err = err_path.empty()
                            ? open("/dev/null", O_WRONLY)
                            : open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(input >= 0 ? input : open("/dev/null", O_RDONLY), 0);
        dup2(output >= 0 ? output : open("/dev/null", O_WRONLY), 1);
        dup2(err, 2);
        // argv[0] is the program path itself.
        std::vector<char*> argv{const_cast<char*>(SUNDREL_CLI_PATH)};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execv(SUNDREL_CLI_PATH, argv.data());
        _exit(127);
    }
    return child;
}

pid_t start_cli(const std::vector<std::string>& arguments, const std::string& directory,
                const std::string& out_path, const std::string& err_path) {
    // Close-on-exec here: the child's own copy is the one dup2 makes.
    const int out = out_path.empty()
                        ? -1
                        : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t child = start_cli_on(arguments, directory, -1, out, err_path);
    // The child holds its own copy through dup2, so the parent closes its descriptor once fork
    // returns.
    if (out >= 0) {
        close(out);
    }
    return child;
}

CliRun run_cli(const std::vector<std::string>& arguments, const std::string& directory) {
    TempDir capture;
    const std::string out_path = capture.file("out");
    const std::string err_path = capture.file("err");
    const pid_t child = start_cli(arguments, directory, out_path, err_path);
    int status = 0;
    struct rusage usage {};
    // Blocks until the child exits and fills in its resource usage.
    wait4(child, &status, 0, &usage);
    CliRun run;
    // A child ended by a signal has no exit code and is reported as -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = read_file(out_path);
    run.err = read_file(err_path);
    // On Linux ru_maxrss is counted in kilobytes.
    run.peak_kib = usage.ru_maxrss;
    return run;
}

}  // namespace sundrel::testing
