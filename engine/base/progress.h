#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace sundrel {

// What a long command is doing, for a progress display.
enum class ProgressStep {
    backup,
    enciphering,
    writing_piece,
    checking,
    deciphering,
    joining,
    recovering,
    // The work is done and in place; what may follow is the closing question and the
    // desktop's part (trash, folder, after-task action).
    finished
};

struct ProgressReport {
    ProgressStep step = ProgressStep::writing_piece;
    std::int32_t piece = 0;   // 1-based piece being worked on; 0 when none
    std::int32_t pieces = 0;  // pieces in all; 0 when not known
    std::int64_t done = 0;    // bytes done of the whole command
    std::int64_t total = 0;   // bytes in all; 0 when not known
};

// The whole percentage done, 0 to 100; -1 when the total is not known. What every
// front end shows.
int progress_percent(const ProgressReport& progress);

// Receives reports from the thread the command runs on; must be cheap.
class ProgressObserver {
  public:
    virtual ~ProgressObserver() = default;
    virtual void report(const ProgressReport& progress) = 0;
    // Told once, just before the `finished` report: the manifest a split wrote or the
    // file a merge made (that report's `pieces` counts a split's pieces).
    virtual void made(const std::string& path) { (void)path; }
};

// Set from any thread; the command looks at it between blocks and stops there.
class CancelToken {
  public:
    void cancel() { cancelled_.store(true, std::memory_order_relaxed); }
    bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }

  private:
    std::atomic<bool> cancelled_{false};
};

}  // namespace sundrel
