#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>

namespace sundrel {

// A file opened for reading. Sizes are those at opening.
class InputFile {
  public:
    virtual ~InputFile() = default;
    virtual std::int64_t size() const = 0;
    // The permission bits (rwx for user, group, others) of the file.
    virtual std::uint32_t permissions() const = 0;
    // Fills `out` from `offset`; false on an error or when fewer bytes are there.
    virtual bool read_at(std::int64_t offset, std::span<std::uint8_t> out) = 0;
};

// How a copy between two files ended: the side that failed decides the message.
enum class CopyResult { copied, read_failed, write_failed };

// A file opened for writing. Nothing is buffered: each call reaches the kernel.
class OutputFile {
  public:
    virtual ~OutputFile() = default;
    virtual const std::string& path() const = 0;
    // Appends all bytes or reports failure.
    virtual bool write(std::span<const std::uint8_t> bytes) = 0;
    // Appends `length` bytes of `in` from `offset`. The default reads and writes in
    // chunks; implementations may copy inside the kernel.
    virtual CopyResult copy_from(InputFile& in, std::int64_t offset, std::int64_t length);
    // Closes the file; with `durable` its data reaches the disk first. False when any
    // of this fails; a file may be finished once.
    virtual bool finish(bool durable) = 0;
};

// An unnamed file of the command's own, for bytes it has to keep a while: it has no
// name at any moment, and is gone with its last byte when dropped.
class ScratchFile {
  public:
    virtual ~ScratchFile() = default;
    // All bytes at `offset`, or false.
    virtual bool write_at(std::int64_t offset, std::span<const std::uint8_t> bytes) = 0;
    // Fills `out` from `offset`; false on an error or when fewer bytes are there.
    virtual bool read_at(std::int64_t offset, std::span<std::uint8_t> out) = 0;
};

// A merge's rebuilt file, written where no one sees it until it is whole. Dropped
// without publish(), it leaves nothing behind.
class StagedFile {
  public:
    virtual ~StagedFile() = default;
    virtual OutputFile& output() = 0;
    // Makes the data durable and gives the file the target's name: directly when no
    // target exists, else over it when `replace` is true. The directory is synced.
    // False on failure; the staged data is then discarded and the target untouched.
    virtual bool publish(bool replace) = 0;
};

// Makes what was written to one file system durable in one pass, instead of a sync per
// file. Taken before the writes, so that it also hears of a write that failed on its
// way to the disk after its file was closed.
class DurabilityPass {
  public:
    virtual ~DurabilityPass() = default;
    // Everything written to the file system so far reaches the disk; false when that
    // fails or a write back failed since the pass was taken.
    virtual bool sync() = 0;
};

// The filesystem that holds a folder, and the room an unprivileged user has there.
struct FolderSpace {
    std::uint64_t device = 0;
    std::int64_t free_bytes = 0;
};

// What a path leads to on its file system: the same for two names of one file.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// What a path names, the link itself and not what it leads to.
enum class EntryKind {
    none,     // nothing of that name (or an empty path)
    regular,  // a file
    link,     // a symbolic link, whatever it leads to
    folder,
    special,  // a FIFO, a device, a socket
    unknown   // it couldn't be looked at; the reason is noted
};

// One look at a name in a folder, the link itself and not what it leads to.
struct FolderEntry {
    EntryKind kind = EntryKind::none;
    FileIdentity identity;  // of the entry itself; meaningful when it is there
};

// A folder held open, so that many of its names are looked at and removed without the
// folder's path walked again for each, and a name is only ever taken in that folder:
// `name` is one component, and a link at it is never followed out of it.
class OpenFolder {
  public:
    virtual ~OpenFolder() = default;
    virtual FolderEntry look(const std::string& name) = 0;
    // Removes the name from the folder, once the caller proved it may: never a folder.
    // False when that fails (the reason is noted).
    virtual bool remove(const std::string& name) = 0;
};

// The file operations the commands use: every look at the disk goes through here.
class FileSystem {
  public:
    virtual ~FileSystem() = default;

    // Null when the path is empty, names a directory, or can't be opened for reading.
    virtual std::unique_ptr<InputFile> open_read(const std::string& path) = 0;

    // Creates the file or empties an existing one, with `permissions` less the umask
    // (so pieces of a private file stay private). Null on failure or an empty path.
    virtual std::unique_ptr<OutputFile> create(const std::string& path,
                                               std::uint32_t permissions) = 0;

    // A new, empty file in the directory of `target` under a name of its own, for an
    // atomic replace; it keeps an existing target's permissions, else takes
    // `permissions` less the umask. Null when the directory can't take it.
    virtual std::unique_ptr<OutputFile> create_beside(const std::string& target,
                                                      std::uint32_t permissions) = 0;

    // Renames `temporary` over `target` in one step and makes the rename durable.
    virtual bool replace(const std::string& temporary, const std::string& target) = 0;

    // A staged file for `target` (permissions as create_beside). The default stages
    // through create_beside() and replace(). Null when the directory can't take it.
    virtual std::unique_ptr<StagedFile> stage(const std::string& target, std::uint32_t permissions);

    // Removes what an interrupted stage() for `target` may have left beside it.
    virtual void remove_stale_staging(const std::string& target) { (void)target; }

    // True when an existing entry at `path` could be deleted or replaced: it is not a
    // directory and its directory may be written.
    virtual bool replaceable(const std::string& path) = 0;

    // Deletes one file (never a directory). False for an empty or missing path.
    virtual bool delete_file(const std::string& path) = 0;

    // `folder` (ending in "/"; empty for the working folder) held open. The default
    // looks at and removes each name by its path; null when the folder can't be opened.
    virtual std::unique_ptr<OpenFolder> open_folder(const std::string& folder);

    // Copies a file, replacing a file at the target.
    virtual bool copy_file(const std::string& from, const std::string& to) = 0;

    // Told the bytes copied so far as a copy goes on; false stops it.
    using CopyWatch = std::function<bool(std::int64_t copied)>;
    // copy_file() that tells `watch` as it goes. Stopped or failed, it leaves the
    // target as it was. The default copies in one go and tells the end.
    virtual bool copy_file_watched(const std::string& from, const std::string& to,
                                   const CopyWatch& watch);

    // Renames (moves) a file; never replaces an existing target.
    virtual bool rename_file(const std::string& from, const std::string& to) = 0;

    // True when both paths name the same existing file (same device and inode).
    virtual bool same_file(const std::string& a, const std::string& b) = 0;

    // The identity of the existing file `path` leads to; nothing when there is none or
    // it can't be looked at. One look per name where many are checked against a few.
    virtual std::optional<FileIdentity> identity(const std::string& path) = 0;

    // What is at `path`, looked at without following a link and without opening it.
    virtual EntryKind entry_kind(const std::string& path) = 0;

    // The folder with its links and ".." resolved, ending in "/"; empty when it doesn't
    // exist or can't be resolved (a failure other than a missing entry is noted).
    virtual std::string real_folder(const std::string& folder) = 0;

    // The names in a folder (ending in "/"; empty for the working folder), read once so
    // a set of many thousand pieces is looked up without a query per name. Empty when
    // the folder can't be read (the reason is noted).
    virtual std::unordered_set<std::string> folder_names(const std::string& folder) = 0;

    // A durability pass for the file system that holds `folder` (ending in "/"; empty
    // for the working folder). Null when there is none: each file is then made durable
    // as it is finished.
    virtual std::unique_ptr<DurabilityPass> durability_pass(const std::string& folder) {
        (void)folder;
        return nullptr;
    }

    // A scratch file in `folder` (ending in "/"; empty for the working folder). Null
    // where the file system has no unnamed files: the caller does without.
    virtual std::unique_ptr<ScratchFile> scratch(const std::string& folder) {
        (void)folder;
        return nullptr;
    }

    // The room in an existing folder; nothing when it can't be looked at, and the
    // commands then go on without counting.
    virtual std::optional<FolderSpace> folder_space(const std::string& folder) {
        (void)folder;
        return std::nullopt;
    }
};

}  // namespace sundrel
