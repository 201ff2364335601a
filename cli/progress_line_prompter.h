#pragma once

#include "cli/progress_line.h"
#include "engine/base/prompter.h"

namespace sundrel {

// Questions go to the terminal the progress line is drawn on: the line is ended before
// each, and the next report starts a new one.
class ProgressLinePrompter : public Prompter {
  public:
    ProgressLinePrompter(Prompter& target, ProgressLine* line) : target_(target), line_(line) {}

    void inform(const std::string& text, const std::string& caption, MessageIcon icon) override {
        target_.inform(text, caption, icon);
    }
    void inform_failure(const std::string& text, const std::string& caption, MessageIcon icon,
                        const std::string& reason) override {
        target_.inform_failure(text, caption, icon, reason);
    }
    bool ask(const std::string& text, const std::string& caption, MessageIcon icon,
             QuestionId id) override {
        if (line_ != nullptr) {
            line_->break_line();
        }
        return target_.ask(text, caption, icon, id);
    }
    SecretBytes ask_password(PasswordAsk kind) override {
        if (line_ != nullptr) {
            line_->break_line();
        }
        return target_.ask_password(kind);
    }

    void tell(const std::string& line) override {
        if (line_ != nullptr) {
            line_->break_line();
        }
        target_.tell(line);
    }

  private:
    Prompter& target_;
    ProgressLine* line_;
};

}  // namespace sundrel
