#pragma once

#include <functional>
#include <utility>

#include "engine/base/progress.h"

namespace sundrel::testing {

// Stops a command at the first report that matches.
class CancelAt : public ProgressObserver {
  public:
    CancelAt(CancelToken& token, std::function<bool(const ProgressReport&)> when)
        : token_(token), when_(std::move(when)) {}
    void report(const ProgressReport& progress) override {
        if (when_(progress)) {
            token_.cancel();
        }
    }

  private:
    CancelToken& token_;
    std::function<bool(const ProgressReport&)> when_;
};

}  // namespace sundrel::testing
