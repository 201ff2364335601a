#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/base/progress.h"

namespace sundrel {

// Counts a command's bytes and tells an observer, when there is one; answers whether
// the user asked to stop. The one carrier of progress and cancel every step of a command
// takes.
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
    // Where the next step that counts its own bytes falls in this command's count: after
    // `before` bytes, `share` bytes long. Without a share such a step's count is told as
    // it is.
    void share_step(std::int64_t before, std::int64_t share) {
        share_before_ = before;
        share_ = share;
    }
    // For a step that counts its own bytes (recovery pieces written, a set checked or
    // rebuilt): `done` of its `total`, told as its share of the command. The meter's own
    // count is left as it was.
    void report_step(ProgressStep step, std::int32_t piece, std::int32_t pieces, std::int64_t done,
                     std::int64_t total) {
        if (observer_ == nullptr) {
            return;
        }
        ProgressReport told{step, piece, pieces, done, total};
        if (share_ >= 0) {
            const double part =
                total > 0
                    ? std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0)
                    : 0.0;
            told.done =
                share_before_ + static_cast<std::int64_t>(part * static_cast<double>(share_));
            told.total = report_.total;
        }
        observer_->report(told);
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
    std::int64_t share_before_ = 0;
    std::int64_t share_ = -1;  // none
};

}  // namespace sundrel
