#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/prompter.h"

namespace sundrel::testing {

// Records every box and answers questions from a script; a question beyond the
// script fails the test and answers No.
class ScriptedPrompter : public Prompter {
  public:
    struct Box {
        std::string text;
        std::string caption;
        MessageIcon icon;
        bool question;
    };

    void inform(const std::string& text, const std::string& caption, MessageIcon icon) override;
    bool ask(const std::string& text, const std::string& caption, MessageIcon icon,
             QuestionId id) override;
    SecretBytes ask_password(PasswordAsk kind) override;
    void tell(const std::string& line) override { told.push_back(line); }
    // Boxed like inform(); the reason is kept in `reasons`.
    void inform_failure(const std::string& text, const std::string& caption, MessageIcon icon,
                        const std::string& reason) override {
        reasons.push_back(reason);
        inform(text, caption, icon);
    }

    // The system's reasons given with failures, in order (empty where there was none).
    std::vector<std::string> reasons;

    // The lines told, in order.
    std::vector<std::string> told;

    // Answers for the next questions, in order.
    void answer(std::initializer_list<bool> answers);
    // Answer every further question the same way.
    void answer_always(bool yes);

    // Passwords for the next password questions, in order; a question beyond them gets
    // none, as where nobody can be asked.
    void give_passwords(std::initializer_list<std::string> passwords);
    // The password questions asked, in order.
    const std::vector<PasswordAsk>& password_asks() const { return password_asks_; }

    // Runs when a question is asked, before it is answered (to change the disk meanwhile).
    std::function<void(const std::string&)> on_ask;

    const std::vector<Box>& boxes() const { return boxes_; }
    std::vector<std::string> texts() const;
    // Text of the last box, or empty.
    std::string last_text() const;

  private:
    std::vector<Box> boxes_;
    std::deque<bool> answers_;
    int always_ = -1;
    std::deque<std::string> passwords_;
    std::vector<PasswordAsk> password_asks_;
};

}  // namespace sundrel::testing
