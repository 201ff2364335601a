#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/base/command_outcome.h"
#include "engine/base/command_voice.h"
#include "engine/base/engine_context.h"
#include "engine/base/file_system.h"

namespace sundrel {

// The file a join of pieces makes, from its plan to its name, the same for every kind
// of set: where it may go, what the pieces add up to, room for it, a staged file
// written where nobody sees it, and a question before it takes the name of a file that
// is there. Each step gives the outcome that ends the command, or nothing to go on.
class JoinTarget : CommandVoice {
  public:
    JoinTarget(std::string path, const EngineContext& context)
        : CommandVoice(context.prompter, MessageIcon::question),
          path_(std::move(path)),
          files_(context.files) {}

    const std::string& path() const { return path_; }

    // A target outside `folder`, the set's, is written only after the user agreed.
    std::optional<CommandOutcome> agree_place(const std::string& folder);

    // Decides about a piece that can't be opened: nothing to go on without its bytes,
    // or the outcome that ends the command.
    using Unopened = std::function<std::optional<CommandOutcome>(const std::string& piece)>;
    // Piece `index` (0-based) of a set's `count`, made when asked for.
    using PiecePath = std::function<std::string(std::size_t index)>;
    // Adds up the sizes of the pieces, and takes the permissions of the first that
    // opens: a new target is as private as the pieces it is made of.
    std::optional<CommandOutcome> plan(std::size_t count, const PiecePath& piece_path,
                                       const Unopened& unopened);
    // The pieces' bytes, as plan() found them.
    std::int64_t total() const { return total_; }

    // The staged file takes the whole size beside the target, an old target included
    // until it is replaced.
    std::optional<CommandOutcome> check_room();

    // A new staged file for the target, what an interrupted run left beside it removed
    // before the first. Null when the folder can't take it: the user has been told.
    std::unique_ptr<StagedFile> stage();

    // The staged file, checked by now, takes the target's name: a file of that name is
    // replaced only after the user's Yes, and only when it can be.
    std::optional<CommandOutcome> publish(std::unique_ptr<StagedFile> staged);

  private:
    const std::string path_;
    FileSystem& files_;
    std::int64_t total_ = 0;
    std::optional<std::uint32_t> permissions_;
    bool stale_removed_ = false;
};

}  // namespace sundrel
