#pragma once

#include <iosfwd>
#include <string>

#include "engine/base/prompter.h"

namespace sundrel {

// The command line's prompter with its password source: the first line of the password
// file when one was given, else the terminal (asked twice for a split). A wrong password
// is not asked for again: the command stops. Why no password came goes to `err`.
class PasswordPrompter : public Prompter {
  public:
    PasswordPrompter(Prompter& boxes, std::string password_file, std::ostream& err)
        : boxes_(boxes), password_file_(std::move(password_file)), err_(err) {}

    void inform(const std::string& text, const std::string& caption, MessageIcon icon) override {
        boxes_.inform(text, caption, icon);
    }
    void inform_failure(const std::string& text, const std::string& caption, MessageIcon icon,
                        const std::string& reason) override {
        boxes_.inform_failure(text, caption, icon, reason);
    }
    bool ask(const std::string& text, const std::string& caption, MessageIcon icon,
             QuestionId id) override {
        return boxes_.ask(text, caption, icon, id);
    }
    SecretBytes ask_password(PasswordAsk kind) override;
    void tell(const std::string& line) override { boxes_.tell(line); }

  private:
    Prompter& boxes_;
    const std::string password_file_;
    std::ostream& err_;
};

}  // namespace sundrel
