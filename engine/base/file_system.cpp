/*
 * Gives the FileSystem interface its default behaviours, built from its own primitives. An open
 * output copies chunk by chunk from an open input. A file is staged as a temporary beside its
 * target and renamed over it on publish. A watched copy reports only the end, and a folder view
 * looks at and removes names by joining them to the folder's path. The staged file and the folder
 * view keep a reference to the file system that made them, so it must outlive them.
 */
#include "engine/base/file_system.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/base/block_sizes.h"

namespace sundrel {

CopyResult OutputFile::copy_from(InputFile& in, std::int64_t offset, std::int64_t length) {
    // A negative offset or length is reported as a read failure, before anything is written.
    if (offset < 0 || length < 0) {
        return CopyResult::read_failed;
    }
    // One buffer, no larger than the copy, is reused for every chunk. For a length of two and a
    // half blocks, the chunks are a block, a block and a half block. A length of zero makes no
    // buffer, skips the loop and counts as copied.
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min(length, file_block_size)));
    while (length > 0) {
        const auto size = static_cast<std::size_t>(std::min(length, file_block_size));
        const std::span<std::uint8_t> part(chunk.data(), size);
        if (!in.read_at(offset, part)) {
            return CopyResult::read_failed;
        }
        if (!write(part)) {
            return CopyResult::write_failed;
        }
        offset += static_cast<std::int64_t>(size);
        length -= static_cast<std::int64_t>(size);
    }
    return CopyResult::copied;
}

}  // namespace sundrel

namespace sundrel {
namespace {

// Staging through a named temporary file beside the target and a rename over it.
class RenamedStagedFile : public StagedFile {
  public:
    RenamedStagedFile(FileSystem& files, std::unique_ptr<OutputFile> file, std::string target)
        : files_(files),
          file_(std::move(file)),
          temporary_(file_->path()),
          target_(std::move(target)) {}
    // An unpublished temporary is closed before it is deleted. A published one has already been
    // renamed to the target, so there is nothing to remove.
    ~RenamedStagedFile() override {
        if (!published_) {
            file_.reset();
            files_.delete_file(temporary_);
        }
    }
    OutputFile& output() override { return *file_; }
    bool publish(bool replace) override {
        // A file is the same as itself only when it exists, so this refuses exactly when a target
        // is already there.
        if (!replace && files_.same_file(target_, target_)) {
            return false;
        }
        // The data is made durable before the rename, so the target's name never holds a partly
        // written file. A failure leaves published_ false, and the destructor then deletes the
        // temporary.
        if (!file_->finish(true) || !files_.replace(temporary_, target_)) {
            return false;
        }
        published_ = true;
        return true;
    }

  private:
    FileSystem& files_;
    std::unique_ptr<OutputFile> file_;
    const std::string temporary_;
    const std::string target_;
    bool published_ = false;
};

// Names taken by their paths, for file systems that hold no folder open.
class FolderByPath : public OpenFolder {
  public:
    FolderByPath(FileSystem& files, std::string folder)
        : files_(files), folder_(std::move(folder)) {}
    FolderEntry look(const std::string& name) override {
        const std::string path = folder_ + name;
        FolderEntry entry{files_.entry_kind(path), {}};
        // identity() follows links, so a link keeps a zeroed identity rather than that of what it
        // leads to. An identity that can't be read is also left zeroed.
        if (entry.kind != EntryKind::none && entry.kind != EntryKind::link) {
            entry.identity = files_.identity(path).value_or(FileIdentity{});
        }
        return entry;
    }
    bool remove(const std::string& name) override { return files_.delete_file(folder_ + name); }

  private:
    FileSystem& files_;
    const std::string folder_;
};

}  // namespace

std::unique_ptr<StagedFile> FileSystem::stage(const std::string& target,
                                              std::uint32_t permissions) {
    auto file = create_beside(target, permissions);
    if (!file) {
        return nullptr;
    }
    return std::make_unique<RenamedStagedFile>(*this, std::move(file), target);
}

bool FileSystem::copy_file_watched(const std::string& from, const std::string& to,
                                   const CopyWatch& watch) {
    if (!copy_file(from, to)) {
        return false;
    }
    if (watch) {
        const auto in = open_read(to);
        // The end is reported as the target's size after the copy, or 0 when the target can't be
        // reopened.
        watch(in ? in->size() : 0);
    }
    return true;
}

std::unique_ptr<OpenFolder> FileSystem::open_folder(const std::string& folder) {
    return std::make_unique<FolderByPath>(*this, folder);
}

}  // namespace sundrel
