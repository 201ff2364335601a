/*
 * Writes the recovery pieces. create() first refuses any output path that is, by name or by
 * same_file, one of the source pieces, and then creates every output in path order. append()
 * writes bytes to one output and hashes them, running on the worker. finish() closes each output
 * and returns its path, length and hash. A failed append stores its index and error and then
 * publishes the atomic flag; finish() later turns that into a noted error and a failed path on its
 * own thread. Every failure, and destruction before finish() succeeds, goes through abandon(),
 * which deletes only the files this object created.
 */
#include "engine/recovery/recovery_outputs.h"

#include "engine/base/file_error.h"

namespace sundrel {

RecoveryOutputs::RecoveryOutputs(FileSystem& files, std::span<const std::string> paths)
    : files_(files), paths_(paths.begin(), paths.end()), hashers_(paths.size()) {}

RecoveryOutputs::~RecoveryOutputs() {
    abandon();
}

bool RecoveryOutputs::create(std::span<const std::string> pieces, std::uint32_t permissions) {
    // Every path is compared with every piece before any file is created, so a clash leaves
    // nothing behind to remove.
    for (const std::string& path : paths_) {
        for (const std::string& piece : pieces) {
            if (path == piece || files_.same_file(path, piece)) {
                failed_path_ = path;
                abandon();
                return false;
            }
        }
    }
    for (const std::string& path : paths_) {
        auto output = files_.create(path, permissions);
        if (!output) {
            failed_path_ = path;
            abandon();
            return false;
        }
        outputs_.push_back(std::move(output));
    }
    return true;
}

bool RecoveryOutputs::append(std::size_t index, std::span<const std::uint8_t> bytes) {
    if (failed()) {
        return false;
    }
    if (!outputs_[index]->write(bytes)) {
        failed_index_ = index;
        error_ = take_file_error();
        // The release store comes after failed_index_ and error_ are set, so a thread that sees
        // failed() true through the acquire load also sees both values.
        failed_.store(true, std::memory_order_release);
        return false;
    }
    // Bytes are hashed only after a successful write, so each hash covers exactly what reached the
    // file.
    hashers_[index].update(bytes);
    return true;
}

std::optional<std::vector<FileCheckEntry>> RecoveryOutputs::finish(bool durable,
                                                                   std::int64_t length) {
    if (failed()) {
        // The error was taken on the worker, so it is noted again here for the command's thread to
        // report.
        note_file_error(error_);
        failed_path_ = paths_[failed_index_];
        abandon();
        return std::nullopt;
    }
    std::vector<FileCheckEntry> entries;
    for (std::size_t i = 0; i < outputs_.size(); ++i) {
        if (!outputs_[i]->finish(durable)) {
            failed_path_ = paths_[i];
            abandon();
            return std::nullopt;
        }
        entries.push_back({paths_[i], length, hashers_[i].finish_hex()});
    }
    // Setting this makes the destructor's abandon() return early and keep the finished files.
    finished_ = true;
    return entries;
}

// Only the files created here go: a file at a path that could not be created is a
// stranger's.
void RecoveryOutputs::abandon() {
    if (finished_) {
        return;
    }
    // outputs_ is filled in path order, so its size counts the leading paths that were created.
    // Clearing it releases the open outputs before their files are deleted.
    const std::size_t created = outputs_.size();
    outputs_.clear();
    for (std::size_t i = 0; i < created; ++i) {
        files_.delete_file(paths_[i]);
    }
}

}  // namespace sundrel
