/*
 * Wraps the real Linux file system for tests. Every operation may record its call, then look up
 * rules_ for a matching fault. On a match it sets errno through inject_error and returns failure;
 * otherwise it forwards to real_. Returned files are wrapped in classes that keep a reference back
 * to the owner, so later writes, reads, finishes and publishes still record calls and inject
 * errors through it. Each file's faults are fixed from the rules that exist when it is opened.
 * rule_for returns the first matching rule in rules_ order, and limit_free_space inserts at the
 * front so that its most recent knob wins.
 */
#include "tests/support/faulty_file_system.h"

#include <errno.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <utility>

#include "engine/base/file_error.h"

namespace sundrel::testing {

namespace {

// Counts bytes over every write_at call, whatever the offset, so rewriting the same range counts
// again. A write that would take the total past the limit fails as a whole: none of its bytes land
// and the count stays the same. Example: with a limit of 10, a write of 6 passes and a second
// write of 6 fails because 12 > 10.
class FaultyScratchFile : public ScratchFile {
  public:
    FaultyScratchFile(std::unique_ptr<ScratchFile> real, const FaultyFileSystem& owner,
                      std::optional<std::int64_t> write_limit)
        : real_(std::move(real)), owner_(owner), write_limit_(write_limit) {}

    bool write_at(std::int64_t offset, std::span<const std::uint8_t> bytes) override {
        if (write_limit_ && written_ + static_cast<std::int64_t>(bytes.size()) > *write_limit_) {
            owner_.inject_error(ENOSPC);
            return false;
        }
        // Counted before the real write, so a write that fails for real still adds to the total.
        written_ += static_cast<std::int64_t>(bytes.size());
        return real_->write_at(offset, bytes);
    }
    bool read_at(std::int64_t offset, std::span<std::uint8_t> out) override {
        return real_->read_at(offset, out);
    }

  private:
    std::unique_ptr<ScratchFile> real_;
    const FaultyFileSystem& owner_;
    std::optional<std::int64_t> write_limit_;
    std::int64_t written_ = 0;
};

// The read fault and the changed offset are fixed when the file is opened. size() and
// permissions() pass through unchanged.
class FaultyInputFile : public InputFile {
  public:
    FaultyInputFile(std::unique_ptr<InputFile> real, const FaultyFileSystem& owner, bool fail_reads,
                    std::optional<std::int64_t> changed_at)
        : real_(std::move(real)), owner_(owner), fail_reads_(fail_reads), changed_at_(changed_at) {}
    std::int64_t size() const override { return real_->size(); }
    std::uint32_t permissions() const override { return real_->permissions(); }
    bool read_at(std::int64_t offset, std::span<std::uint8_t> out) override {
        // Every read fails before the real file is touched.
        if (fail_reads_) {
            owner_.inject_error(EIO);
            return false;
        }
        if (!real_->read_at(offset, out)) {
            return false;
        }
        // Covers when the changed offset lies in [offset, offset + size). Example: changed_at 100
        // and a read of 8 bytes at 96 gives 100 - 96 = 4 < 8, so byte 4 of the buffer is the
        // changed one.
        const bool covers = changed_at_ && *changed_at_ >= offset &&
                            *changed_at_ - offset < static_cast<std::int64_t>(out.size());
        // exchange returns the previous flag. The first covering read sets it and gets false, so
        // that read sees the original byte. Every later covering read flips the lowest bit.
        // Because the exchange is atomic, only one read sees the original, even across threads.
        if (covers && changed_.exchange(true)) {
            out[static_cast<std::size_t>(*changed_at_ - offset)] ^= 0x01;
        }
        return true;
    }

  private:
    std::unique_ptr<InputFile> real_;
    const FaultyFileSystem& owner_;
    bool fail_reads_;
    std::optional<std::int64_t> changed_at_;
    // Set by the first read of the changed byte: those after it see the change.
    std::atomic<bool> changed_{false};
};

// Keeps the write limit and the finish fault that the owner chose when the file was wrapped.
// written_ counts only the bytes that reached the real file.
class FaultyOutputFile : public OutputFile {
  public:
    FaultyOutputFile(std::unique_ptr<OutputFile> real, FaultyFileSystem& owner,
                     std::optional<std::int64_t> write_limit, bool fail_finish)
        : real_(std::move(real)),
          owner_(owner),
          write_limit_(write_limit),
          fail_finish_(fail_finish) {}

    const std::string& path() const override { return real_->path(); }

    bool write(std::span<const std::uint8_t> bytes) override {
        if (write_limit_) {
            // Clamped at zero, so once the limit is reached every non-empty write fails. Example:
            // limit 10, 6 written, a write of 8 bytes gives room 4. The first 4 bytes are written,
            // written_ becomes 10, and the call still fails with ENOSPC. A write exactly as big as
            // the room succeeds.
            const std::int64_t room = std::max<std::int64_t>(*write_limit_ - written_, 0);
            if (static_cast<std::int64_t>(bytes.size()) > room) {
                const auto part = static_cast<std::size_t>(room);
                // A zero room skips the real write. A partial write that fails for real does not
                // advance the count.
                if (part > 0 && real_->write(bytes.first(part))) {
                    written_ += room;
                }
                owner_.inject_error(ENOSPC);
                return false;
            }
        }
        // A real failure returns without counting and without overriding the errno of the real
        // failure.
        if (!real_->write(bytes)) {
            return false;
        }
        written_ += static_cast<std::int64_t>(bytes.size());
        return true;
    }

    // The base class's copy, so reads and writes see the faults.
    CopyResult copy_from(InputFile& in, std::int64_t offset, std::int64_t length) override {
        return OutputFile::copy_from(in, offset, length);
    }

    // The call is recorded before finishing. The real finish always runs, so the file is closed
    // even when a failure is injected. The error is injected afterwards so that errno is the
    // injected one.
    bool finish(bool durable) override {
        owner_.record("finish " + path() + (durable ? " durable" : ""));
        const bool finished = real_->finish(durable);
        if (fail_finish_) {
            owner_.inject_error(EIO);
        }
        return finished && !fail_finish_;
    }

  private:
    std::unique_ptr<OutputFile> real_;
    FaultyFileSystem& owner_;
    std::optional<std::int64_t> write_limit_;
    bool fail_finish_;
    std::int64_t written_ = 0;
};

// The output of a staged file, seen through the fault knobs: it forwards to the real
// output, which the staged file owns.
class BorrowedOutputFile : public OutputFile {
  public:
    // Holds only a reference to the output owned by the real staged file. path_ is the staging
    // target, which makes wrap match the write and finish knobs on the target.
    BorrowedOutputFile(OutputFile& real, std::string path) : real_(real), path_(std::move(path)) {}
    const std::string& path() const override { return path_; }
    bool write(std::span<const std::uint8_t> bytes) override { return real_.write(bytes); }
    CopyResult copy_from(InputFile& in, std::int64_t offset, std::int64_t length) override {
        return real_.copy_from(in, offset, length);
    }
    bool finish(bool durable) override { return real_.finish(durable); }

  private:
    OutputFile& real_;
    std::string path_;
};

// The publish fault is fixed when the file is staged. publish() records the call even when it then
// fails.
class FaultyStagedFile : public StagedFile {
  public:
    FaultyStagedFile(std::unique_ptr<StagedFile> real, std::unique_ptr<OutputFile> output,
                     FaultyFileSystem& owner, std::string target, bool fail_publish)
        : real_(std::move(real)),
          output_(std::move(output)),
          owner_(owner),
          target_(std::move(target)),
          fail_publish_(fail_publish) {}

    OutputFile& output() override { return *output_; }
    bool publish(bool replace) override {
        owner_.record("publish " + target_);
        if (fail_publish_) {
            owner_.inject_error(EIO);
            return false;
        }
        return real_->publish(replace);
    }

  private:
    // real_ must stay declared before output_: members are destroyed in reverse order, so the
    // wrapper that borrows real_'s output goes first.
    std::unique_ptr<StagedFile> real_;
    std::unique_ptr<OutputFile> output_;
    FaultyFileSystem& owner_;
    std::string target_;
    bool fail_publish_;
};

}  // namespace

// Each knob appends a rule. rule_for takes the first match, so when two knobs of the same kind
// match a path, the one added earlier decides.
void FaultyFileSystem::fail_create_for(std::string substring) {
    rules_.push_back({Fault::create, std::move(substring)});
}
// With two matching write knobs, the limit of the first one added is the one used.
void FaultyFileSystem::fail_write_after_bytes(std::string substring, std::int64_t bytes) {
    rules_.push_back({Fault::write, std::move(substring), bytes});
}
void FaultyFileSystem::fail_finish_for(std::string substring) {
    rules_.push_back({Fault::finish, std::move(substring)});
}
void FaultyFileSystem::fail_open_for(std::string substring) {
    rules_.push_back({Fault::open, std::move(substring)});
}
void FaultyFileSystem::fail_read_for(std::string substring) {
    rules_.push_back({Fault::read, std::move(substring)});
}
void FaultyFileSystem::change_after_first_read(std::string substring, std::int64_t offset) {
    rules_.push_back({Fault::change, std::move(substring), offset});
}
void FaultyFileSystem::fail_replace_for(std::string substring) {
    rules_.push_back({Fault::replace, std::move(substring)});
}
void FaultyFileSystem::fail_replaceable_for(std::string substring) {
    rules_.push_back({Fault::replaceable, std::move(substring)});
}
void FaultyFileSystem::fail_delete_for(std::string substring) {
    rules_.push_back({Fault::remove, std::move(substring)});
}
void FaultyFileSystem::fail_copy_for(std::string substring) {
    rules_.push_back({Fault::copy, std::move(substring)});
}
void FaultyFileSystem::fail_rename_for(std::string substring) {
    rules_.push_back({Fault::rename, std::move(substring)});
}
void FaultyFileSystem::fail_sync_for(std::string substring) {
    rules_.push_back({Fault::sync, std::move(substring)});
}
void FaultyFileSystem::fail_stage_for(std::string substring) {
    rules_.push_back({Fault::stage, std::move(substring)});
}
void FaultyFileSystem::fail_publish_for(std::string substring) {
    rules_.push_back({Fault::publish, std::move(substring)});
}
void FaultyFileSystem::fail_lookup_for(std::string substring) {
    rules_.push_back({Fault::lookup, std::move(substring)});
}

// Inserted at the front instead of appended, so the knob set last is found first and decides the
// free space.
void FaultyFileSystem::limit_free_space(std::string substring, std::int64_t bytes) {
    rules_.insert(rules_.begin(), {Fault::space, std::move(substring), bytes});
}

void FaultyFileSystem::fail_scratch_write_after_bytes(std::string substring, std::int64_t bytes) {
    rules_.push_back({Fault::scratch_write, std::move(substring), bytes});
}

// The operation must be followed by a space. For example, "create_beside x" is not returned for
// "create" because its seventh character is '_'. What follows the space is returned, such as "a ->
// b" for operations with two paths.
std::vector<std::string> FaultyFileSystem::calls_of(std::string_view operation) const {
    std::vector<std::string> arguments;
    for (const auto& call : calls_) {
        if (call.size() > operation.size() && call.compare(0, operation.size(), operation) == 0 &&
            call[operation.size()] == ' ') {
            arguments.push_back(call.substr(operation.size() + 1));
        }
    }
    return arguments;
}

const FaultyFileSystem::Rule* FaultyFileSystem::rule_for(Fault fault, std::string_view path,
                                                         std::string_view other) const {
    for (const auto& rule : rules_) {
        // Only the first path is checked when `other` is empty. An empty substring is found in
        // every string, so such a rule matches any call of its kind.
        if (rule.fault == fault &&
            (path.find(rule.substring) != std::string_view::npos ||
             (!other.empty() && other.find(rule.substring) != std::string_view::npos))) {
            return &rule;
        }
    }
    return nullptr;
}

void FaultyFileSystem::inject_error(int fallback) const {
    // A code set by set_error takes precedence over the fallback. The same code is passed to
    // note_file_error in the generic category.
    errno = error_ != 0 ? error_ : fallback;
    note_file_error(std::error_code(errno, std::generic_category()));
}

// A null file passes through unwrapped. The write limit and finish fault are looked up on the path
// the real file reports, not the path the caller gave.
std::unique_ptr<OutputFile> FaultyFileSystem::wrap(std::unique_ptr<OutputFile> file) {
    if (!file) {
        return nullptr;
    }
    std::optional<std::int64_t> limit;
    if (const Rule* rule = rule_for(Fault::write, file->path())) {
        limit = rule->bytes;
    }
    const bool fail_finish = hits(Fault::finish, file->path());
    return std::make_unique<FaultyOutputFile>(std::move(file), *this, limit, fail_finish);
}

std::unique_ptr<InputFile> FaultyFileSystem::open_read(const std::string& path) {
    record("open_read " + path);
    // The call is recorded first, so failed opens still show up in calls(). The real file is never
    // opened on a hit.
    if (hits(Fault::open, path)) {
        inject_error(EIO);
        return nullptr;
    }
    auto file = real_.open_read(path);
    // A real failure is returned as it is, with the real errno.
    if (!file) {
        return nullptr;
    }
    const Rule* change = rule_for(Fault::change, path);
    return std::make_unique<FaultyInputFile>(
        std::move(file), *this, hits(Fault::read, path),
        change ? std::optional<std::int64_t>(change->bytes) : std::nullopt);
}

std::unique_ptr<OutputFile> FaultyFileSystem::create(const std::string& path,
                                                     std::uint32_t permissions) {
    record("create " + path);
    if (hits(Fault::create, path)) {
        inject_error(EIO);
        return nullptr;
    }
    return wrap(real_.create(path, permissions));
}

std::unique_ptr<OutputFile> FaultyFileSystem::create_beside(const std::string& target,
                                                            std::uint32_t permissions) {
    record("create_beside " + target);
    // The create fault is matched on the target, but the write and finish faults are matched later
    // in wrap on the temporary file's own path.
    if (hits(Fault::create, target)) {
        inject_error(EIO);
        return nullptr;
    }
    return wrap(real_.create_beside(target, permissions));
}

bool FaultyFileSystem::replace(const std::string& temporary, const std::string& target) {
    record("replace " + temporary + " -> " + target);
    // Matches when either the temporary or the target contains the substring.
    if (hits(Fault::replace, temporary, target)) {
        inject_error(EIO);
        return false;
    }
    return real_.replace(temporary, target);
}

std::unique_ptr<StagedFile> FaultyFileSystem::stage(const std::string& target,
                                                    std::uint32_t permissions) {
    record("stage " + target);
    if (hits(Fault::stage, target)) {
        inject_error(EIO);
        return nullptr;
    }
    auto real = real_.stage(target, permissions);
    if (!real) {
        return nullptr;
    }
    // Matched by the target's path, whatever the real output calls itself.
    auto output = wrap(std::make_unique<BorrowedOutputFile>(real->output(), target));
    // Whether publish fails is decided here, so knobs added after staging do not affect this file.
    return std::make_unique<FaultyStagedFile>(std::move(real), std::move(output), *this, target,
                                              hits(Fault::publish, target));
}

void FaultyFileSystem::remove_stale_staging(const std::string& target) {
    // No fault kind applies here, so the call is always forwarded.
    record("remove_stale_staging " + target);
    real_.remove_stale_staging(target);
}

bool FaultyFileSystem::replaceable(const std::string& path) {
    record("replaceable " + path);
    if (hits(Fault::replaceable, path)) {
        inject_error(EIO);
        return false;
    }
    return real_.replaceable(path);
}

bool FaultyFileSystem::delete_file(const std::string& path) {
    record("delete_file " + path);
    if (hits(Fault::remove, path)) {
        inject_error(EIO);
        return false;
    }
    return real_.delete_file(path);
}

bool FaultyFileSystem::copy_file(const std::string& from, const std::string& to) {
    record("copy_file " + from + " -> " + to);
    if (hits(Fault::copy, from, to)) {
        inject_error(EIO);
        return false;
    }
    return real_.copy_file(from, to);
}

bool FaultyFileSystem::copy_file_watched(const std::string& from, const std::string& to,
                                         const CopyWatch& watch) {
    // Records under the same name as copy_file, so calls_of("copy_file") returns both kinds of
    // copy.
    record("copy_file " + from + " -> " + to);
    if (hits(Fault::copy, from, to)) {
        inject_error(EIO);
        return false;
    }
    return real_.copy_file_watched(from, to, watch);
}

bool FaultyFileSystem::rename_file(const std::string& from, const std::string& to) {
    record("rename_file " + from + " -> " + to);
    if (hits(Fault::rename, from, to)) {
        inject_error(EIO);
        return false;
    }
    return real_.rename_file(from, to);
}

bool FaultyFileSystem::same_file(const std::string& a, const std::string& b) {
    // No fault kind applies here: the call is only recorded and forwarded.
    record("same_file " + a + " -> " + b);
    return real_.same_file(a, b);
}

namespace {

// The real pass, synced and then failed as told.
class FaultyDurabilityPass : public DurabilityPass {
  public:
    // Syncs for real first. A real failure is returned untouched. The injected failure comes only
    // after a successful real sync, so the data is on disk even though failure is reported.
    FaultyDurabilityPass(std::unique_ptr<DurabilityPass> real, const FaultyFileSystem& owner,
                         bool fail)
        : real_(std::move(real)), owner_(owner), fail_(fail) {}
    bool sync() override {
        if (!real_->sync()) {
            return false;
        }
        if (fail_) {
            owner_.inject_error(EIO);
        }
        return !fail_;
    }

  private:
    std::unique_ptr<DurabilityPass> real_;
    const FaultyFileSystem& owner_;
    const bool fail_;
};

}  // namespace

std::unique_ptr<DurabilityPass> FaultyFileSystem::durability_pass(const std::string& folder) {
    record("durability_pass " + folder);
    // Creating the pass never fails here. Only its sync() can be made to fail.
    auto real = real_.durability_pass(folder);
    if (!real) {
        return nullptr;
    }
    return std::make_unique<FaultyDurabilityPass>(std::move(real), *this,
                                                  hits(Fault::sync, folder));
}

std::optional<FileIdentity> FaultyFileSystem::identity(const std::string& path) {
    record("identity " + path);
    return real_.identity(path);
}

EntryKind FaultyFileSystem::entry_kind(const std::string& path) {
    // Not recorded, unlike most operations. A hit returns unknown without asking the real system.
    if (hits(Fault::lookup, path)) {
        inject_error(EIO);
        return EntryKind::unknown;
    }
    return real_.entry_kind(path);
}

std::string FaultyFileSystem::real_folder(const std::string& folder) {
    if (hits(Fault::lookup, folder)) {
        inject_error(EIO);
        return {};
    }
    return real_.real_folder(folder);
}

std::unordered_set<std::string> FaultyFileSystem::folder_names(const std::string& folder) {
    if (hits(Fault::lookup, folder)) {
        inject_error(EIO);
        return {};
    }
    return real_.folder_names(folder);
}

std::optional<FolderSpace> FaultyFileSystem::folder_space(const std::string& folder) {
    auto space = real_.folder_space(folder);
    // Only free_bytes is overridden, and only when the real query succeeded. A failed real query
    // stays empty.
    if (const Rule* rule = rule_for(Fault::space, folder); rule != nullptr && space) {
        space->free_bytes = rule->bytes;
    }
    return space;
}

std::unique_ptr<ScratchFile> FaultyFileSystem::scratch(const std::string& folder) {
    record("scratch " + folder);
    auto real = real_.scratch(folder);
    if (!real) {
        return nullptr;
    }
    std::optional<std::int64_t> limit;
    // The limit comes from the first scratch_write rule matching the folder. Without one, the
    // scratch file has no limit.
    if (const Rule* rule = rule_for(Fault::scratch_write, folder); rule != nullptr) {
        limit = rule->bytes;
    }
    return std::make_unique<FaultyScratchFile>(std::move(real), *this, limit);
}

}  // namespace sundrel::testing
