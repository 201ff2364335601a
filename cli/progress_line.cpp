/*
 * Shows a command's progress on one terminal line. progress_line_text builds the text from a
 * report and the elapsed time, dropping parts until it fits the width. ProgressLine keeps the
 * latest report under mutex_ and redraws from report when the percentage changes or the interval
 * has passed, while a ticker thread redraws between reports. break_line and finish end the line so
 * other output starts on its own; after finish or destruction, report does nothing and the ticker
 * leaves its loop.
 */
#include "cli/progress_line.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <vector>

#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>

namespace sundrel {

namespace {

constexpr int default_columns = 80;

// The step's word, followed by e.g. "piece 2/5" when both the piece number and the count are above
// zero.
std::string step_name(const ProgressReport& progress) {
    std::string name;
    switch (progress.step) {
        case ProgressStep::backup:
            name = "backup";
            break;
        case ProgressStep::enciphering:
            name = "enciphering";
            break;
        case ProgressStep::writing_piece:
            name = "writing";
            break;
        case ProgressStep::checking:
            name = "checking";
            break;
        case ProgressStep::deciphering:
            name = "deciphering";
            break;
        case ProgressStep::joining:
            name = "joining";
            break;
        case ProgressStep::recovering:
            name = "recovering";
            break;
        case ProgressStep::finished:
            name = "done";
            break;
    }
    if (progress.piece > 0 && progress.pieces > 0) {
        name += " piece " + std::to_string(progress.piece) + "/" + std::to_string(progress.pieces);
    }
    return name;
}

// Rounds to whole seconds and prints m:ss, or h:mm:ss from an hour on: 3725.4 s gives 3725,
// printed 1:02:05, and 59.6 s gives 60, printed 1:00.
std::string duration_text(double seconds) {
    const long long whole = static_cast<long long>(seconds + 0.5);
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    }
    return text;
}

}  // namespace

std::string progress_line_text(const ProgressReport& progress, double seconds, int columns) {
    // One column less than the terminal's width, and at least 1 even when columns is 0 or
    // negative.
    const std::size_t width = static_cast<std::size_t>(std::max(columns - 1, 1));
    // A negative percentage leaves out both the share and the time left below.
    const int percent = progress_percent(progress);
    // Speed and time left only once there is something to go by.
    const bool measured = seconds >= 0.5 && progress.done > 0;
    // Bytes per second, so 50,000,000 done after 10 s gives 5e6, printed as 5.0 MB/s.
    const double rate = measured ? static_cast<double>(progress.done) / seconds : 0.0;

    std::string step = step_name(progress);
    std::string share;
    if (percent >= 0) {
        char text[16];
        std::snprintf(text, sizeof text, "%3d%%", percent);
        share = text;
    }
    char speed[32] = "--.- MB/s";
    if (measured) {
        std::snprintf(speed, sizeof speed, "%.1f MB/s", rate / 1e6);
    }
    std::string left;
    if (percent >= 0) {
        // Time left is what remains divided by the rate. A count at or past the total shows 0:00,
        // and an unmeasured rate shows --:-- rather than dividing by zero.
        const std::int64_t rest = std::max<std::int64_t>(progress.total - progress.done, 0);
        left = (rest == 0  ? duration_text(0)
                : measured ? duration_text(static_cast<double>(rest) / rate)
                           : std::string("--:--")) +
               " left";
    }

    std::vector<std::string> tail;  // after the step, in the order they are dropped last
    for (const std::string& part : {share, std::string(speed), left}) {
        if (!part.empty()) {
            tail.push_back(part);
        }
    }
    auto joined = [&](const std::string& first) {
        std::string line = first;
        for (const std::string& part : tail) {
            line += (line.empty() ? "" : "  ") + part;
        }
        return line;
    };
    // Pops from the back, so the time left goes first and then the speed; the first part of the
    // tail is never dropped here.
    while (joined(step).size() > width && tail.size() > 1) {
        tail.pop_back();
    }
    std::string line = joined(step);
    if (line.size() > width) {
        // The step gives way to the percentage, the one thing that must be there.
        const std::string rest = joined("");
        // For example, width 8, step "checking piece 3/9" and rest " 45%" give room 2, so the line
        // is "ch" + "  " + " 45%", 8 characters. With no room, only rest is kept, cut to the
        // width.
        const std::size_t room = width > rest.size() + 2 ? width - rest.size() - 2 : 0;
        line = room > 0 ? step.substr(0, room) + "  " + rest : rest;
        line.resize(std::min(line.size(), width));
    }
    return line;
}

int terminal_columns(int fd) {
    winsize size{};
    // A failed ioctl (fd is no terminal) or a reported width of 0 both give 80.
    if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
        return default_columns;
    }
    return size.ws_col;
}

ProgressLine::ProgressLine(std::ostream& out, std::function<int()> columns,
                           std::chrono::milliseconds interval)
    : out_(out), columns_(std::move(columns)), interval_(interval) {
    ticker_ = std::thread([this] {
        // Signals go to the command's thread, never to this one in the middle of a
        // redraw.
        sigset_t signals;
        sigfillset(&signals);
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);
        tick();
    });
}

ProgressLine::~ProgressLine() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so the ticker sees it once woken. join then waits for the ticker to
        // leave, so no redraw reaches out_ after destruction.
        stopped_ = true;
    }
    wake_.notify_all();
    ticker_.join();
}

// Draws at once when the line was broken off, when the whole percentage changed, or when the
// interval has passed since the last draw. Other reports only update latest_ for the ticker.
void ProgressLine::report(const ProgressReport& progress) {
    std::unique_lock lock(mutex_);
    // After finish, a report is dropped, so nothing is drawn after the line was ended.
    if (stopped_) {
        return;
    }
    latest_ = progress;
    reported_ = true;
    const bool was_hidden = hidden_;
    hidden_ = false;
    if (was_hidden || progress_percent(progress) != drawn_percent_ ||
        Clock::now() - drawn_at_ >= interval_) {
        draw(lock);
    }
}

void ProgressLine::break_line() {
    std::unique_lock lock(mutex_);
    // Only a line with text on it is ended, so two break_line calls in a row print one newline.
    if (drawn_width_ > 0) {
        out_ << '\n' << std::flush;
        drawn_width_ = 0;
    }
    // Keeps the ticker from drawing over the question until the next report clears it.
    hidden_ = true;
}

void ProgressLine::finish(bool completed) {
    {
        std::unique_lock lock(mutex_);
        if (!stopped_) {
            // Only a line still open is brought to the whole: one broken off for a
            // question stays as it was.
            if (completed && drawn_width_ > 0 && latest_.total > 0 && drawn_percent_ != 100) {
                // For example, a last report of 97 of 100 becomes 100 of 100, so the final draw
                // shows 100%.
                latest_.done = latest_.total;
                draw(lock);
            }
            if (drawn_width_ > 0) {
                out_ << '\n' << std::flush;
                drawn_width_ = 0;
            }
            stopped_ = true;
        }
    }
    wake_.notify_all();
}

// The unused lock parameter means draw can only be called with mutex_ held.
void ProgressLine::draw(const std::unique_lock<std::mutex>&) {
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    const std::string text = progress_line_text(latest_, seconds, columns_());
    // The carriage return moves back to the line's start, so the new text overwrites the old in
    // place.
    out_ << '\r' << text;
    // A 40-character line followed by a 35-character one needs 5 spaces to blank the old tail.
    if (drawn_width_ > text.size()) {
        // What is left of a longer line before.
        out_ << std::string(drawn_width_ - text.size(), ' ');
    }
    out_ << std::flush;
    drawn_width_ = text.size();
    drawn_percent_ = progress_percent(latest_);
    drawn_at_ = Clock::now();
}

void ProgressLine::tick() {
    std::unique_lock lock(mutex_);
    while (!stopped_) {
        // Before the first report, or while hidden, it wakes each interval only to check stopped_.
        if (!reported_ || hidden_) {
            wake_.wait_for(lock, interval_);
            continue;
        }
        if (Clock::now() - drawn_at_ >= interval_) {
            draw(lock);  // the speed and the time left move on between reports too
        }
        // If report drew meanwhile, the check above finds too little time has passed, and the wait
        // restarts from the new drawn_at_.
        wake_.wait_until(lock, drawn_at_ + interval_);
    }
}

}  // namespace sundrel
