#pragma once

#include <cstdint>
#include <string>

#include "engine/base/progress.h"

namespace sundrel {

// Counts a command's bytes and tells an observer, when there is one; answers whether
// the user asked to stop.
class ProgressMeter {
  public:
    ProgressMeter(ProgressObserver* observer, const CancelToken* cancel)
        : observer_(observer), cancel_(cancel) {}

    void set_total(std::int64_t total) { report_.total = total; }
    // Counts again from nothing, for a second pass over other bytes.
    void restart(std::int64_t total) {
        report_.done = 0;
        report_.total = total;
    }
    void set_step(ProgressStep step, std::int32_t piece = 0, std::int32_t pieces = 0) {
        report_.step = step;
        report_.piece = piece;
        report_.pieces = pieces;
        tell();
    }
    void advance(std::int64_t bytes) {
        report_.done += bytes;
        tell();
    }
    void finish() {
        report_.done = report_.total;
        tell();
    }
    // The last report of a command that did its work: all bytes done, and what it made.
    void finish_command(const std::string& path, std::int32_t pieces = 0) {
        report_.done = report_.total;
        report_.step = ProgressStep::finished;
        report_.piece = 0;
        report_.pieces = pieces;
        if (observer_ != nullptr) {
            observer_->made(path);
        }
        tell();
    }
    bool cancelled() const { return cancel_ != nullptr && cancel_->cancelled(); }

  private:
    void tell() {
        if (observer_ != nullptr) {
            observer_->report(report_);
        }
    }

    ProgressObserver* observer_;
    const CancelToken* cancel_;
    ProgressReport report_;
};

}  // namespace sundrel
