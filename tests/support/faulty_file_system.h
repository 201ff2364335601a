#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/file_system.h"
#include "platform/linux_file_system.h"

namespace sundrel::testing {

// The real Linux file operations with faults injected on request, and a record of the
// calls. Each knob names a path substring; a call is hit when one of its paths
// contains it (an empty substring hits every path). Files take their faults when they
// are opened, so set the knobs before the command runs.
class FaultyFileSystem : public FileSystem {
  public:
    // create() and create_beside() (matched on the target) return null.
    void fail_create_for(std::string substring);
    // Writes to a matching output file (create_beside's temporary file matches through
    // the target's name in it) fail after `bytes` bytes of it, as on a full disk: the
    // bytes up to the limit land, the rest don't, errno is ENOSPC. copy_from goes
    // through write() on every file of this class.
    void fail_write_after_bytes(std::string substring, std::int64_t bytes);
    // finish() of a matching output file fails (the file is still closed).
    void fail_finish_for(std::string substring);
    // open_read() returns null.
    void fail_open_for(std::string substring);
    // read_at() of a matching input file fails.
    void fail_read_for(std::string substring);
    // A matching input file reads with the byte at `offset` flipped once one read took
    // it as it was, as when someone writes to the file between two reads of it. The
    // reads may come from more than one thread.
    void change_after_first_read(std::string substring, std::int64_t offset);
    // replace() fails without renaming (matched on temporary and target).
    void fail_replace_for(std::string substring);
    // replaceable() answers false.
    void fail_replaceable_for(std::string substring);
    // delete_file() fails without deleting.
    void fail_delete_for(std::string substring);
    // copy_file() fails without copying (matched on both paths).
    void fail_copy_for(std::string substring);
    // rename_file() fails without renaming (matched on both paths).
    void fail_rename_for(std::string substring);
    // stage() returns null (matched on the target).
    void fail_stage_for(std::string substring);
    // publish() of a matching staged file fails without giving it the target's name;
    // the staged data is dropped as after a real failure.
    void fail_publish_for(std::string substring);
    // sync() of the durability pass of a matching folder fails, as when a write back
    // failed on the way to the disk.
    void fail_sync_for(std::string substring);
    // entry_kind() answers unknown and real_folder() empty, as when the path can't be
    // looked at (EIO unless set_error() chose another).
    void fail_lookup_for(std::string substring);
    // folder_space() of a matching folder tells `bytes` free, as on a small
    // filesystem; the device stays the real one. The last matching knob counts.
    void limit_free_space(std::string substring, std::int64_t bytes);
    // Writes to a scratch file of a matching folder fail once `bytes` bytes of it were
    // written, as on a full disk (ENOSPC unless set_error() chose another).
    void fail_scratch_write_after_bytes(std::string substring, std::int64_t bytes);

    // The system's error the injected faults report (errno and the noted file error,
    // as a real failure would): 0, the default, is ENOSPC for writes and EIO for the rest.
    void set_error(int error) { error_ = error; }
    // Notes the error of an injected fault, `fallback` unless set_error() chose one.
    void inject_error(int fallback) const;

    // Every call in order, as "<operation> <path>" or "<operation> <from> -> <to>";
    // operations are the method names, "finish" (with " durable" appended when asked)
    // for output files and "publish <target>" for staged files. Writes, reads and the
    // queries entry_kind() and real_folder() are not recorded. A staged file's output
    // matches the write knobs through its target.
    const std::vector<std::string>& calls() const { return calls_; }
    // The arguments of the recorded calls of one operation, in order.
    std::vector<std::string> calls_of(std::string_view operation) const;
    void clear_calls() { calls_.clear(); }

    std::unique_ptr<InputFile> open_read(const std::string& path) override;
    std::unique_ptr<OutputFile> create(const std::string& path, std::uint32_t permissions) override;
    std::unique_ptr<OutputFile> create_beside(const std::string& target,
                                              std::uint32_t permissions) override;
    bool replace(const std::string& temporary, const std::string& target) override;
    std::unique_ptr<StagedFile> stage(const std::string& target,
                                      std::uint32_t permissions) override;
    void remove_stale_staging(const std::string& target) override;
    bool replaceable(const std::string& path) override;
    bool delete_file(const std::string& path) override;
    bool copy_file(const std::string& from, const std::string& to) override;
    bool copy_file_watched(const std::string& from, const std::string& to,
                           const CopyWatch& watch) override;
    bool rename_file(const std::string& from, const std::string& to) override;
    bool same_file(const std::string& a, const std::string& b) override;
    std::optional<FileIdentity> identity(const std::string& path) override;
    std::unique_ptr<DurabilityPass> durability_pass(const std::string& folder) override;
    EntryKind entry_kind(const std::string& path) override;
    std::string real_folder(const std::string& folder) override;
    std::unordered_set<std::string> folder_names(const std::string& folder) override;
    std::optional<FolderSpace> folder_space(const std::string& folder) override;
    std::unique_ptr<ScratchFile> scratch(const std::string& folder) override;

    // Used by the files this class hands out.
    void record(std::string call) { calls_.push_back(std::move(call)); }

  private:
    enum class Fault {
        create,
        write,
        finish,
        open,
        read,
        change,
        replace,
        replaceable,
        remove,
        copy,
        rename,
        stage,
        publish,
        sync,
        lookup,
        space,
        scratch_write
    };
    struct Rule {
        Fault fault;
        std::string substring;
        std::int64_t bytes = 0;  // or the offset of a change
    };

    const Rule* rule_for(Fault fault, std::string_view path,
                         std::string_view other = std::string_view()) const;
    bool hits(Fault fault, std::string_view path,
              std::string_view other = std::string_view()) const {
        return rule_for(fault, path, other) != nullptr;
    }
    std::unique_ptr<OutputFile> wrap(std::unique_ptr<OutputFile> file);

    LinuxFileSystem real_;
    std::vector<Rule> rules_;
    std::vector<std::string> calls_;
    int error_ = 0;
};

}  // namespace sundrel::testing
