/*
 * Tests the two password readers: read_password_file, which takes the first line of a file or pipe
 * and reports it as ok, empty, too_long or unreadable, and ask_password_on, which prompts on a
 * terminal descriptor with echo off and, with confirm, asks for the entry again. The terminal
 * tests run ask_password_on on the slave side of a pseudo-terminal, from another thread or a
 * forked child. The test writes each typed line to the master side once the next prompt has
 * appeared. It then checks the result, that no typed text was shown, and that the terminal's local
 * flags end as they began.
 */
#include "cli/password_input.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace sundrel {
namespace {

using Status = PasswordEntry::Status;

// Reinterprets the entry's password bytes as chars so they compare directly with an expected
// std::string.
std::string text_of(const PasswordEntry& entry) {
    return {reinterpret_cast<const char*>(entry.password.data()), entry.password.size()};
}

TEST(PasswordFile, TakesTheFirstLineWithoutItsLineEnd) {
    struct Case {
        std::string content;
        Status status;
        std::string password;
    };
    // Each case pairs file content with the expected status and password. Only a final LF or CRLF
    // is cut, while inner CRs, spaces and tabs stay. An empty first line gives empty even when a
    // later line has text. Exactly password_max_size bytes pass, and one more gives too_long with
    // no password.
    const Case cases[] = {
        {"geheim\n", Status::ok, "geheim"},
        {"geheim\r\nsecond line\n", Status::ok, "geheim"},
        {"geheim", Status::ok, "geheim"},  // no line end at all
        {" pass word \t\n", Status::ok, " pass word \t"},
        {"密码\n", Status::ok, "密码"},
        {"a\rb\n", Status::ok, "a\rb"},  // only the CR of a line end goes
        {"\ngeheim\n", Status::empty, ""},
        {"\r\n", Status::empty, ""},
        {"", Status::empty, ""},
        {std::string(password_max_size, 'x') + "\n", Status::ok,
         std::string(password_max_size, 'x')},
        {std::string(password_max_size, 'x') + "\r\n", Status::ok,
         std::string(password_max_size, 'x')},
        {std::string(password_max_size + 1, 'x') + "\n", Status::too_long, ""},
        {std::string(100000, 'x'), Status::too_long, ""},
    };
    testing::TempDir dir;
    for (const Case& c : cases) {
        // The same path is rewritten for every case, so each read sees only that case's content.
        const std::string path = dir.file("password");
        testing::write_file(path, c.content);
        const PasswordEntry entry = read_password_file(path);
        // Only the first 20 characters label a failure, which keeps the 100000-byte case readable.
        EXPECT_EQ(entry.status, c.status) << c.content.substr(0, 20);
        EXPECT_EQ(text_of(entry), c.password) << c.content.substr(0, 20);
    }
}

TEST(PasswordFile, UnreadableFilesGiveNoPassword) {
    testing::TempDir dir;
    EXPECT_EQ(read_password_file(dir.file("missing")).status, Status::unreadable);
    // A directory path must give unreadable too, not empty.
    EXPECT_EQ(read_password_file(dir.path()).status, Status::unreadable);
}

TEST(PasswordFile, ReadsFromAPipe) {
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    // Ten bytes: the first line, its LF, and text after it that must not reach the password.
    ASSERT_EQ(write(pipe_ends[1], "piped\nrest", 10), 10);
    // Closing the write end means a reader that reads past the first line reaches end of input
    // instead of waiting.
    close(pipe_ends[1]);
    // The /proc/self/fd path reopens the pipe's read end by name, so the file reader is exercised
    // on a source that can't seek.
    const PasswordEntry entry = read_password_file("/proc/self/fd/" + std::to_string(pipe_ends[0]));
    close(pipe_ends[0]);
    EXPECT_EQ(entry.status, Status::ok);
    EXPECT_EQ(text_of(entry), "piped");
}

// A pseudo-terminal stands in for the user's: the test types each line after the prompt
// for it (a prompt ends with a full-width colon) and reads everything the terminal showed.
class PseudoTerminal {
  public:
    // Opens the master, grants and unlocks it, then opens the matching slave. O_NOCTTY keeps the
    // terminal from becoming the test's controlling terminal. On failure the descriptors stay -1
    // and the test records a failure instead of aborting.
    PseudoTerminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
            ADD_FAILURE() << "no pseudo-terminal";
            return;
        }
        slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    }
    // Each case builds its own terminal, so settings never carry from one case to the next.
    ~PseudoTerminal() {
        close(slave_);
        close(master_);
    }
    int slave() const { return slave_; }
    int master() const { return master_; }

    // The result of ask_password_on, plus every byte read from the master side during the run.
    struct Session {
        PasswordEntry entry;
        std::string shown;
    };
    // For line i it waits until i + 1 prompts have shown, then types the line and a newline. For
    // example, with confirm and lines A and B, it types A after the first prompt and B after the
    // second. If a prompt doesn't come within 5 s it stops typing but still waits for the result.
    // Afterward it drains the remaining output until 50 ms pass with nothing new.
    Session run(bool confirm, const std::vector<std::string>& lines) {
        // std::launch::async forces a separate thread, because the prompts must be answered while
        // ask_password_on is blocked reading the slave.
        auto asked = std::async(std::launch::async,
                                [this, confirm] { return ask_password_on(slave_, confirm); });
        Session session;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (!read_until_prompts(session.shown, i + 1)) {
                ADD_FAILURE() << "no prompt for line " << i << "; shown: " << session.shown;
                break;
            }
            const std::string typed = lines[i] + "\n";
            EXPECT_EQ(write(master_, typed.data(), typed.size()),
                      static_cast<ssize_t>(typed.size()));
        }
        // get() waits for the asking thread to return, so the drain below also collects whatever
        // it wrote after the last line.
        session.entry = asked.get();
        while (read_some(session.shown, 50)) {
        }
        return session;
    }

    // Counts prompts in the whole shown text, not just new ones, which is why run passes i + 1.
    // Returns false when 5 s pass without output or a read fails.
    bool read_until_prompts(std::string& shown, std::size_t prompts) {
        while (prompts_in(shown) < prompts) {
            if (!read_some(shown, 5000)) {
                return false;
            }
        }
        return true;
    }

  private:
    // The search resumes at at + 1, which lands inside the multi-byte UTF-8 colon, so the same
    // colon is never counted twice.
    static std::size_t prompts_in(const std::string& shown) {
        std::size_t count = 0;
        for (std::size_t at = shown.find("："); at != std::string::npos;
             at = shown.find("：", at + 1)) {
            ++count;
        }
        return count;
    }
    // Waits up to timeout_ms and appends one read of at most 256 bytes. A timeout, poll error, end
    // of file or read error all return false, and callers treat that as "no more output".
    bool read_some(std::string& shown, int timeout_ms) {
        pollfd ready{master_, POLLIN, 0};
        if (poll(&ready, 1, timeout_ms) != 1) {
            return false;
        }
        char buffer[256];
        const ssize_t got = read(master_, buffer, sizeof buffer);
        if (got <= 0) {
            return false;
        }
        shown.append(buffer, static_cast<std::size_t>(got));
        return true;
    }

    int master_ = -1;
    int slave_ = -1;
};

TEST(TerminalPassword, AsksWithEchoOffAndRestoresTheTerminal) {
    struct Case {
        bool confirm;
        std::vector<std::string> lines;
        Status status;
        std::string password;
    };
    // The confirm cases cover a first pair that matches, asking again after a mismatch, an empty
    // first entry followed by a pair, a run ending in empty, and three mismatched pairs ending in
    // mismatch.
    const Case cases[] = {
        {false, {"geheim1"}, Status::ok, "geheim1"},
        {false, {""}, Status::empty, ""},
        {true, {"geheim2", "geheim2"}, Status::ok, "geheim2"},
        {true, {"geheim3", "geheim4", "geheim5", "geheim5"}, Status::ok, "geheim5"},
        {true, {"", "geheim6", "geheim6"}, Status::ok, "geheim6"},
        {true, {"geheim7", "", "geheim8", "geheim9", ""}, Status::empty, ""},
        {true,
         {"geheimA", "geheimB", "geheimA", "geheimB", "geheimA", "geheimB"},
         Status::mismatch,
         ""},
    };
    for (const Case& c : cases) {
        PseudoTerminal terminal;
        termios before{};
        // The slave's flags before the run, compared afterward to show that ask_password_on put
        // back what it changed.
        ASSERT_EQ(tcgetattr(terminal.slave(), &before), 0);
        const PseudoTerminal::Session session = terminal.run(c.confirm, c.lines);
        EXPECT_EQ(session.entry.status, c.status) << c.lines[0];
        EXPECT_EQ(text_of(session.entry), c.password) << c.lines[0];
        for (const std::string& line : c.lines) {
            if (!line.empty()) {
                // Every non-empty line here is seven characters long, so finding its first seven
                // anywhere in the output means it was echoed.
                EXPECT_EQ(session.shown.find(line.substr(0, 7)), std::string::npos)
                    << "echoed: " << session.shown;
            }
        }
        termios after{};
        ASSERT_EQ(tcgetattr(terminal.slave(), &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        // Equal flags alone would also pass if echo had been off from the start, so echo being on
        // is checked separately.
        EXPECT_NE(after.c_lflag & ECHO, 0u);
    }
}

TEST(TerminalPassword, EndOfInputGivesNoPassword) {
    PseudoTerminal terminal;
    // Ctrl-D on an empty line ends the input.
    const PseudoTerminal::Session session = terminal.run(true, {"\x04"});
    // End of input before any line counts as unreadable, not as empty.
    EXPECT_EQ(session.entry.status, Status::unreadable);
}

TEST(TerminalPassword, ASignalWhileAskingLeavesTheEchoOn) {
    for (const int signal_number : {SIGINT, SIGTERM}) {
        PseudoTerminal terminal;
        // A forked child does the asking so the signal ends only the child, and the test process
        // can then inspect the shared terminal.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // _exit ends the child without running the parent's test-framework teardown in its
            // copy.
            ask_password_on(terminal.slave(), false);
            _exit(0);
        }
        std::string shown;
        // Waiting for the prompt makes the signal arrive while the question is open.
        EXPECT_TRUE(terminal.read_until_prompts(shown, 1));
        kill(child, signal_number);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The child must still die of the signal itself, so restoring echo must not absorb the
        // signal.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number);
        termios after{};
        ASSERT_EQ(tcgetattr(terminal.slave(), &after), 0);
        EXPECT_NE(after.c_lflag & ECHO, 0u) << signal_number;
    }
}

TEST(TerminalPassword, NoTerminalNoQuestion) {
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    // A pipe's read end isn't a terminal, so the status is no_terminal.
    EXPECT_EQ(ask_password_on(pipe_ends[0], true).status, Status::no_terminal);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
}

}  // namespace
}  // namespace sundrel
