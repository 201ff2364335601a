#pragma once

#include <string>

namespace sundrel {

// What acquire() found.
enum class LockState {
    not_tried,       // acquire() has not run, or release() ran
    held,            // this process holds the lock
    taken_by_other,  // another process holds it
    unavailable,     // the lock file can't be opened or locked: nobody is protected
};

// One running instance per user session: an exclusive flock on a file in
// $XDG_RUNTIME_DIR (or, without it, in a private per-user folder under /tmp). The
// kernel drops the lock however the process ends, so a crash leaves nothing stale.
class SingleInstanceLock {
  public:
    SingleInstanceLock() = default;
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // Takes the lock named `name` (a plain file name, no "/"). False only when another
    // process holds it. When the lock can't be had for any other reason the program
    // runs on unprotected: the result is true and state() says unavailable.
    bool acquire(const std::string& name);
    // Gives the lock up; state() becomes not_tried.
    void release();

    LockState state() const { return state_; }
    bool held() const { return state_ == LockState::held; }

  private:
    int fd_ = -1;
    LockState state_ = LockState::not_tried;
};

}  // namespace sundrel
