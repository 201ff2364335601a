#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <string>
#include <thread>

#include "engine/base/progress.h"

namespace sundrel {

// How far a command has come, on one terminal line redrawn in place from its start:
// step, percentage, speed and time left, fitted to the terminal's width. Redrawn when
// the whole percentage changes and at least every `interval`, also between reports.
class ProgressLine : public ProgressObserver {
  public:
    // `columns` is asked at each redraw, as the terminal may be resized meanwhile.
    ProgressLine(std::ostream& out, std::function<int()> columns,
                 std::chrono::milliseconds interval = std::chrono::milliseconds(250));
    ~ProgressLine() override;
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void report(const ProgressReport& progress) override;
    // Ends the line as it stands, so that a question starts on a line of its own; the
    // next report starts a new one.
    void break_line();
    // Stops the redraws and ends the line, so that what follows starts on a line of its
    // own; a command that ran to its end is shown at 100 % first.
    void finish(bool completed);

  private:
    using Clock = std::chrono::steady_clock;

    void draw(const std::unique_lock<std::mutex>& lock);
    void tick();

    std::ostream& out_;
    std::function<int()> columns_;
    const std::chrono::milliseconds interval_;
    const Clock::time_point start_ = Clock::now();

    std::mutex mutex_;
    std::condition_variable wake_;
    ProgressReport latest_;
    bool reported_ = false;
    bool hidden_ = false;  // broken off for a question
    bool stopped_ = false;
    int drawn_percent_ = -1;
    std::size_t drawn_width_ = 0;  // of the text on the terminal now
    Clock::time_point drawn_at_;
    std::thread ticker_;
};

// The line for a report `seconds` after the command started, at most `columns` - 1
// characters (the last column makes some terminals wrap): the time left goes first
// when it doesn't fit, then the speed, then the end of the step.
std::string progress_line_text(const ProgressReport& progress, double seconds, int columns);

// The width of the terminal on `fd`; 80 when it reports none.
int terminal_columns(int fd);

}  // namespace sundrel
