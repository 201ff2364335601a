// The real sundrel-cli on a pseudo-terminal and on pipes: its progress line, and
// Ctrl-C or SIGTERM in the middle of a command.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/large_files.h"
#include "tests/support/temp_dir.h"

namespace sundrel::testing {
namespace {

namespace fs = std::filesystem;

struct CliRun {
    int status = -1;  // the exit status, or -1 when a signal ended the process
    std::string output;
};

[[noreturn]] void exec_cli(const std::vector<std::string>& arguments,
                           const std::string& directory) {
    if (chdir(directory.c_str()) != 0) {
        _exit(127);
    }
    std::vector<char*> argv{const_cast<char*>(SUNDREL_CLI_PATH)};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    execv(SUNDREL_CLI_PATH, argv.data());
    _exit(127);
}

CliRun wait_for(pid_t child, std::string output) {
    int status = 0;
    waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::move(output)};
}

// Runs sundrel-cli with standard input, output and error on a new terminal of
// `columns` columns; `watch` sees the output so far (and the child) as it comes.
CliRun run_on_terminal(const std::vector<std::string>& arguments, const std::string& directory,
                       const std::function<void(const std::string&, pid_t)>& watch = {},
                       unsigned short columns = 60) {
    winsize size{};
    size.ws_col = columns;
    size.ws_row = 24;
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, &size);
    if (child == 0) {
        exec_cli(arguments, directory);
    }
    std::string output;
    char buffer[4096];
    pollfd ready{terminal, POLLIN, 0};
    while (poll(&ready, 1, 120000) > 0) {
        const ssize_t got = read(terminal, buffer, sizeof buffer);
        if (got <= 0) {
            break;  // the child has gone
        }
        output.append(buffer, static_cast<std::size_t>(got));
        if (watch) {
            watch(output, child);
        }
    }
    close(terminal);
    return wait_for(child, std::move(output));
}

// Runs sundrel-cli with standard error into a pipe (standard input /dev/null).
CliRun run_on_pipe(const std::vector<std::string>& arguments, const std::string& directory) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        const int nothing = open("/dev/null", O_RDWR);
        dup2(nothing, 0);
        dup2(nothing, 1);
        dup2(pipe_ends[1], 2);
        close(pipe_ends[0]);
        exec_cli(arguments, directory);
    }
    close(pipe_ends[1]);
    std::string output;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(pipe_ends[0], buffer, sizeof buffer)) > 0) {
        output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipe_ends[0]);
    return wait_for(child, std::move(output));
}

// The drawings of the progress line: the texts after each carriage return that does
// not end a line (the terminal turns every line feed into CR LF).
std::vector<std::string> drawings(const std::string& output) {
    std::vector<std::string> result;
    for (std::size_t at = output.find('\r'); at != std::string::npos;
         at = output.find('\r', at + 1)) {
        if (at + 1 < output.size() && output[at + 1] == '\n') {
            continue;
        }
        const std::size_t end = output.find_first_of("\r\n", at + 1);
        result.push_back(output.substr(at + 1, end == std::string::npos ? end : end - at - 1));
    }
    return result;
}

class CliProgressTest : public ::testing::Test {
  protected:
    void SetUp() override { write_large_file(dir.file("big.bin"), size_mib); }
    TempDir dir;
    const std::size_t size_mib = 96;
};

TEST_F(CliProgressTest, OnATerminalOneLineTellsTheProgressUpToTheWhole) {
    const CliRun split = run_on_terminal({"split", "big.bin", "-n", "6", "-y"}, dir.path());
    EXPECT_EQ(split.status, 0) << split.output;
    std::vector<std::string> drawn = drawings(split.output);
    ASSERT_FALSE(drawn.empty()) << "no progress line: " << split.output;
    EXPECT_NE(drawn.back().find("100%"), std::string::npos) << drawn.back();
    for (const std::string& line : drawn) {
        EXPECT_LE(line.find_last_not_of(' ') + 1, 59U) << line;  // 60 columns
    }

    fs::rename(dir.file("big.bin"), dir.file("big.orig"));
    const CliRun merge = run_on_terminal({"merge", "big.qorvani", "-y"}, dir.path());
    EXPECT_EQ(merge.status, 0) << merge.output;
    drawn = drawings(merge.output);
    ASSERT_FALSE(drawn.empty()) << "no progress line: " << merge.output;
    EXPECT_NE(drawn.back().find("100%"), std::string::npos) << drawn.back();
    EXPECT_EQ(folder_state(dir.path()).at("big.bin"), folder_state(dir.path()).at("big.orig"));
}

TEST_F(CliProgressTest, NoProgressLineOnAPipeOrWithQ) {
    const CliRun piped = run_on_pipe({"split", "big.bin", "-n", "6", "-y"}, dir.path());
    EXPECT_EQ(piped.status, 0) << piped.output;
    EXPECT_EQ(piped.output.find('\r'), std::string::npos) << piped.output;

    const CliRun quiet = run_on_terminal({"merge", "big.qorvani", "-y", "-q"}, dir.path());
    EXPECT_EQ(quiet.status, 0) << quiet.output;
    EXPECT_TRUE(drawings(quiet.output).empty()) << quiet.output;
}

// Interrupted at the first drawing of the progress line: the command cleans up, and
// the process ends as a shell expects of that signal.
TEST_F(CliProgressTest, ASignalInTheMiddleLeavesTheFolderAsItWas) {
    struct Case {
        const char* name;
        const char* command;
        int signal;
        int status;
    };
    const Case cases[] = {
        {"Ctrl-C, split", "split", SIGINT, 130},
        {"SIGTERM, split", "split", SIGTERM, 143},
        {"Ctrl-C, merge", "merge", SIGINT, 130},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments{"split", "big.bin", "-n", "6", "-y"};
        if (std::string(c.command) == "merge") {
            const CliRun split = run_on_pipe(arguments, dir.path());
            ASSERT_EQ(split.status, 0) << split.output;
            fs::remove(dir.file("big.bin"));
            arguments = {"merge", "big.qorvani", "-y"};
        }
        const FolderState before = folder_state(dir.path());
        bool sent = false;
        const CliRun run =
            run_on_terminal(arguments, dir.path(), [&](const std::string& output, pid_t child) {
                if (!sent && !drawings(output).empty()) {
                    sent = true;
                    kill(child, c.signal);
                }
            });
        EXPECT_TRUE(sent) << "no progress line to interrupt: " << run.output;
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find("操作已取消"), std::string::npos) << run.output;
        EXPECT_EQ(folder_state(dir.path()), before);
        // Back to the one source file for the next case.
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            fs::remove(entry.path());
        }
        write_large_file(dir.file("big.bin"), size_mib);
    }
}

TEST_F(CliProgressTest, CtrlCAtAQuestionAnswersNoAndEndsAs130) {
    ASSERT_EQ(run_on_pipe({"split", "big.bin", "-n", "3", "-y"}, dir.path()).status, 0);
    // Another big.bin is there: the merge asks whether to overwrite it. (The same bytes
    // would count as a merge already done.)
    write_file(dir.file("big.bin"), "an older big.bin");
    const FolderState before = folder_state(dir.path());
    bool sent = false;
    const CliRun run = run_on_terminal({"merge", "big.qorvani"}, dir.path(),
                                       [&](const std::string& output, pid_t child) {
                                           if (!sent && output.find("[y/N]") != std::string::npos) {
                                               sent = true;
                                               usleep(300000);  // as a user would: once it waits
                                               kill(child, SIGINT);
                                           }
                                       });
    EXPECT_TRUE(sent) << run.output;
    EXPECT_EQ(run.status, 130) << run.output;
    EXPECT_EQ(folder_state(dir.path()), before);
}

// Verify and repair show the same line and stop the same way; a repair stopped midway
// leaves no rebuilt piece, whole or in part.
TEST_F(CliProgressTest, VerifyAndRepairShowProgressAndStopOnASignal) {
    const CliRun split = run_on_pipe({"split", "big.bin", "-n", "3", "-r", "1", "-y"}, dir.path());
    ASSERT_EQ(split.status, 0) << split.output;
    fs::remove(dir.file("big.bin"));

    const CliRun verified = run_on_terminal({"verify", "big.qorvani"}, dir.path());
    EXPECT_EQ(verified.status, 0) << verified.output;
    const std::vector<std::string> drawn = drawings(verified.output);
    ASSERT_FALSE(drawn.empty()) << "no progress line: " << verified.output;
    EXPECT_NE(drawn.back().find("100%"), std::string::npos) << drawn.back();
    EXPECT_NE(verified.output.find("All 3 pieces and 1 recovery pieces intact."), std::string::npos)
        << verified.output;

    fs::remove(dir.file("big_1.bin"));
    struct Case {
        const char* name;
        const char* command;
        int signal;
        int status;
    };
    const Case cases[] = {
        {"Ctrl-C, verify", "verify", SIGINT, 130},
        {"Ctrl-C, repair", "repair", SIGINT, 130},
        {"SIGTERM, repair", "repair", SIGTERM, 143},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FolderState before = folder_state(dir.path());
        bool sent = false;
        const CliRun run = run_on_terminal({c.command, "big.qorvani"}, dir.path(),
                                           [&](const std::string& output, pid_t child) {
                                               if (!sent && !drawings(output).empty()) {
                                                   sent = true;
                                                   kill(child, c.signal);
                                               }
                                           });
        EXPECT_TRUE(sent) << "no progress line to interrupt: " << run.output;
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find("操作已取消"), std::string::npos) << run.output;
        EXPECT_EQ(folder_state(dir.path()), before);
    }
    // Not interrupted, the repair puts the piece back.
    const CliRun repaired = run_on_pipe({"repair", "big.qorvani"}, dir.path());
    EXPECT_EQ(repaired.status, 0) << repaired.output;
    EXPECT_TRUE(fs::exists(dir.file("big_1.bin")));
}

// A set written by another tool, checked from its first piece on a terminal: the same
// line and the same stop as a manifest's check, and each piece's state with the system's
// reason when it can't be read.
TEST_F(CliProgressTest, VerifyOfASetWithoutAManifestShowsProgressAndStopsOnASignal) {
    // The original stays aside for the whole file's check line and for each case's set.
    fs::create_directory(dir.file("keep"));
    fs::rename(dir.file("big.bin"), dir.file("keep/big.bin"));
    const auto shell = [this](const std::string& command) {
        ASSERT_EQ(std::system(("cd '" + dir.path() + "' && " + command).c_str()), 0) << command;
    };
    shell(
        "split -b 32M -d -a 3 --numeric-suffixes=1 keep/big.bin big.bin. && "
        "sha256sum big.bin.0* > keep/SHA256SUMS && (cd keep && sha256sum big.bin) >> "
        "keep/SHA256SUMS");
    const auto piece = [this](int n) { return dir.file("big.bin.00" + std::to_string(n)); };
    struct Case {
        const char* name;
        std::function<void()> change;
        int signal;  // sent at the first drawing; 0: none
        int status;
        std::vector<std::string> texts;
    };
    const auto none = [] {};
    const Case cases[] = {
        {"to its end",
         none,
         0,
         0,
         {"Check data: " + dir.file("SHA256SUMS"), "OK  " + piece(1),
          "OK  whole file " + dir.file("big.bin"), "All 3 pieces intact."}},
        {"Ctrl-C", none, SIGINT, 130, {"操作已取消"}},
        {"SIGTERM", none, SIGTERM, 143, {"操作已取消"}},
        {"a damaged piece",
         [&] { shell("printf x | dd of=big.bin.002 bs=1 seek=5 conv=notrunc status=none"); },
         0,
         1,
         {"OK  " + piece(1), "DAMAGED  " + piece(2), "DIFFERENT  whole file"}},
        {"a link to nothing for a piece, with the system's reason",
         [&] { shell("rm big.bin.003 && ln -s gone big.bin.003"); },
         0,
         1,
         {"OK  " + piece(2), "UNREADABLE  " + piece(3) + "  (No such file or directory)",
          "1 of 3 pieces missing or damaged."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell(
            "rm -f big.bin.0* SHA256SUMS && split -b 32M -d -a 3 --numeric-suffixes=1 "
            "keep/big.bin big.bin. && cp keep/SHA256SUMS .");
        c.change();
        const FolderState before = folder_state(dir.path());
        bool sent = false;
        const CliRun run = run_on_terminal(
            {"verify", "big.bin.001"}, dir.path(), [&](const std::string& output, pid_t child) {
                if (c.signal != 0 && !sent && !drawings(output).empty()) {
                    sent = true;
                    kill(child, c.signal);
                }
            });
        const std::vector<std::string> drawn = drawings(run.output);
        ASSERT_FALSE(drawn.empty()) << "no progress line: " << run.output;
        if (c.signal == 0) {
            EXPECT_NE(drawn.back().find("100%"), std::string::npos) << drawn.back();
        }
        EXPECT_EQ(run.status, c.status) << run.output;
        for (const std::string& text : c.texts) {
            EXPECT_NE(run.output.find(text), std::string::npos) << text << "\n" << run.output;
        }
        EXPECT_EQ(folder_state(dir.path()), before);
    }
}

}  // namespace
}  // namespace sundrel::testing
