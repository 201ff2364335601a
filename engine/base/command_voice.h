#pragma once

#include <string>

#include "engine/base/command_outcome.h"
#include "engine/base/engine_context.h"
#include "engine/base/file_error.h"
#include "engine/base/prompter.h"

namespace sundrel {

// What a command says to the user, said one way by every command: stopping with a
// message (and the system's reason for the file failure behind it, when one was
// noted), and asking. A command's class takes it as a base.
class CommandVoice {
  protected:
    // Questions show `question_icon`: a split shows its questions as notices.
    CommandVoice(Prompter& prompter, MessageIcon question_icon)
        : prompter_(prompter), question_icon_(question_icon) {}

    CommandOutcome stop(const std::string& message) const {
        return stop(message, take_file_error_text());
    }
    // Stopping for a rule of the command's own, with why it holds as the reason.
    CommandOutcome stop(const std::string& message, const std::string& reason) const {
        prompter_.inform_failure(message, caption_notice, MessageIcon::information, reason);
        return CommandOutcome::stopped;
    }
    bool ask(const std::string& question, QuestionId id = QuestionId::confirm) const {
        return prompter_.ask(question, caption_notice, question_icon_, id);
    }

  private:
    Prompter& prompter_;
    MessageIcon question_icon_;
};

}  // namespace sundrel
