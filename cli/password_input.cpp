#include "cli/password_input.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace sundrel {

namespace {

using Status = PasswordEntry::Status;

constexpr std::string_view first_prompt = "密码：";
constexpr std::string_view second_prompt = "再次输入密码：";
constexpr std::string_view mismatch_notice = "两次输入的密码不一致，请重新输入。\n";
constexpr std::string_view empty_notice = "密码不能为空，请重新输入。\n";
constexpr int attempts = 3;

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// Room for the longest password, its line end, and one byte that shows it's too long.
SecretBytes line_buffer() {
    return SecretBytes(password_max_size + 3);
}

// Turns what was read into an entry: the bytes before the first LF, less a CR before it.
PasswordEntry entry_of(SecretBytes line, bool line_ended) {
    PasswordEntry entry;
    std::size_t size = line.size();
    if (line_ended && size > 0 && line.data()[size - 1] == '\r') {
        --size;
    }
    if (size > password_max_size) {
        entry.status = Status::too_long;
        return entry;
    }
    line.resize(size);
    entry.status = size == 0 ? Status::empty : Status::ok;
    if (entry.status == Status::ok) {
        entry.password = std::move(line);
    }
    return entry;
}

void write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

// One line from the terminal, byte by byte so nothing after the line end is taken.
// Keeps reading to the line end when the line is too long, so the rest isn't taken as the
// next answer.
PasswordEntry read_terminal_line(int fd) {
    SecretBytes line = line_buffer();
    for (;;) {
        std::uint8_t byte = 0;
        const ssize_t got = read(fd, &byte, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return {};  // end of input (Ctrl-D) or a read error
        }
        if (byte == '\n') {
            return entry_of(std::move(line), true);
        }
        if (line.size() < line.capacity()) {
            line.resize(line.size() + 1);
            line.data()[line.size() - 1] = byte;
        }
    }
}

// Echo off while the password is typed; restored on every way out, including the signals
// that end the program by default, so the shell isn't left with a terminal that shows
// nothing.
struct SavedTerminal {
    volatile sig_atomic_t fd = -1;
    termios settings{};
};
SavedTerminal saved_terminal;
constexpr int restoring_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction previous_actions[std::size(restoring_signals)];

void restore_and_reraise(int signal_number) {
    if (saved_terminal.fd >= 0) {
        tcsetattr(saved_terminal.fd, TCSANOW, &saved_terminal.settings);
    }
    for (std::size_t i = 0; i < std::size(restoring_signals); ++i) {
        if (restoring_signals[i] == signal_number) {
            sigaction(signal_number, &previous_actions[i], nullptr);
        }
    }
    raise(signal_number);
}

class EchoOff {
  public:
    EchoOff(int fd, const termios& settings) {
        saved_terminal.settings = settings;
        saved_terminal.fd = fd;
        struct sigaction action {};
        action.sa_handler = restore_and_reraise;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(restoring_signals); ++i) {
            sigaction(restoring_signals[i], &action, &previous_actions[i]);
            // A signal the program ignores (nohup) stays ignored.
            if (previous_actions[i].sa_handler == SIG_IGN) {
                sigaction(restoring_signals[i], &previous_actions[i], nullptr);
            }
        }
        termios quiet = settings;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH drops what was typed ahead while it still echoed.
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    ~EchoOff() {
        tcsetattr(saved_terminal.fd, TCSANOW, &saved_terminal.settings);
        for (std::size_t i = 0; i < std::size(restoring_signals); ++i) {
            sigaction(restoring_signals[i], &previous_actions[i], nullptr);
        }
        saved_terminal.fd = -1;
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
};

// Prompts and reads one password; the line end the user typed wasn't echoed, so it's
// written here.
PasswordEntry prompt_once(int fd, std::string_view prompt) {
    write_all(fd, prompt);
    PasswordEntry entry = read_terminal_line(fd);
    write_all(fd, "\n");
    return entry;
}

}  // namespace

PasswordEntry read_password_file(const std::string& path) {
    const Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) {
        return {};
    }
    SecretBytes line = line_buffer();
    for (;;) {
        const std::size_t old_size = line.size();
        if (old_size == line.capacity()) {
            return entry_of(std::move(line), false);  // too long, no line end in sight
        }
        line.resize(line.capacity());
        const ssize_t got = read(file.get(), line.data() + old_size, line.capacity() - old_size);
        if (got < 0) {
            line.resize(old_size);
            if (errno == EINTR) {
                continue;
            }
            return {};
        }
        line.resize(old_size + static_cast<std::size_t>(got));
        const std::uint8_t* end = line.data() + line.size();
        const std::uint8_t* line_end = std::find(end - got, end, std::uint8_t{'\n'});
        if (line_end != end) {
            line.resize(static_cast<std::size_t>(line_end - line.data()));
            return entry_of(std::move(line), true);
        }
        if (got == 0) {
            return entry_of(std::move(line), false);
        }
    }
}

PasswordEntry ask_password_on(int fd, bool confirm) {
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) {
        PasswordEntry entry;
        entry.status = Status::no_terminal;
        return entry;
    }
    const EchoOff quiet(fd, settings);
    if (!confirm) {
        return prompt_once(fd, first_prompt);
    }
    PasswordEntry last;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        PasswordEntry first = prompt_once(fd, first_prompt);
        if (first.status == Status::empty) {
            write_all(fd, empty_notice);
            last = std::move(first);
            continue;
        }
        if (first.status != Status::ok) {
            return first;
        }
        PasswordEntry second = prompt_once(fd, second_prompt);
        if (second.status != Status::ok && second.status != Status::empty) {
            return second;
        }
        if (second.status == Status::ok && first.password.same_as(second.password)) {
            return first;
        }
        write_all(fd, mismatch_notice);
        last = PasswordEntry{Status::mismatch, SecretBytes()};
    }
    return last;
}

PasswordEntry ask_terminal_password(bool confirm) {
    const Descriptor terminal(open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY));
    if (terminal.get() < 0) {
        PasswordEntry entry;
        entry.status = Status::no_terminal;
        return entry;
    }
    return ask_password_on(terminal.get(), confirm);
}

}  // namespace sundrel
