#pragma once

#include "engine/prompter.h"

namespace sundrel {

// Message boxes without an owner window, modal to the whole program.
class WindowPrompter : public Prompter {
  public:
    void inform(const std::string& text, const std::string& caption, MessageIcon icon) override;
    bool ask(const std::string& text, const std::string& caption, MessageIcon icon,
             QuestionId id) override;
    SecretBytes ask_password(PasswordAsk kind) override;

  private:
    int password_asks_ = 0;  // of the password being asked for now
};

}  // namespace sundrel
