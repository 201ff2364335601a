#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "engine/base/file_system.h"
#include "engine/base/xxh128.h"
#include "engine/recovery/recovery_set.h"

namespace sundrel {

// The recovery pieces as they are written: created new, each stripe's recovery bytes
// appended and hashed in order, closed at the end. Dropped before finish() succeeded, it
// removes every file it created, so no half-written recovery piece stays behind.
//
// create() and finish() run on the command's thread; append() on the one worker that
// codes, between them. failed() may be asked from either.
class RecoveryOutputs {
  public:
    RecoveryOutputs(FileSystem& files, std::span<const std::string> paths);
    ~RecoveryOutputs();
    RecoveryOutputs(const RecoveryOutputs&) = delete;
    RecoveryOutputs& operator=(const RecoveryOutputs&) = delete;

    std::size_t size() const { return paths_.size(); }

    // Creates each with `permissions` less the umask. False when one can't be, or is one
    // of the `pieces` they are coded over (creating it would empty that); the ones
    // created are removed again and failed_path() names it.
    bool create(std::span<const std::string> pieces, std::uint32_t permissions);

    // Appends the next bytes of recovery piece `index` and hashes them. False on a write
    // failure, which is kept with its reason; nothing is appended after one.
    bool append(std::size_t index, std::span<const std::uint8_t> bytes);
    bool failed() const { return failed_.load(std::memory_order_acquire); }

    // Once nothing appends any more: closes each (`durable` syncs it first) and gives
    // their entries, each `length` bytes long. Nothing on a failure, an earlier append's
    // included: the reason is noted on this thread, failed_path() names the file, and
    // every file created is removed.
    std::optional<std::vector<FileCheckEntry>> finish(bool durable, std::int64_t length);

    // The recovery piece that could not be created, written or closed.
    const std::string& failed_path() const { return failed_path_; }

    // Removes every file created, once nothing appends any more.
    void abandon();

  private:
    FileSystem& files_;
    std::vector<std::string> paths_;
    std::vector<std::unique_ptr<OutputFile>> outputs_;
    std::vector<Xxh128> hashers_;
    std::string failed_path_;
    // Set by the worker on its first failed append, read in full once it is done.
    std::atomic<bool> failed_{false};
    std::size_t failed_index_ = 0;
    std::error_code error_;
    bool finished_ = false;
};

}  // namespace sundrel
