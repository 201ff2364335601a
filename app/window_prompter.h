#pragma once

#include "engine/base/prompter.h"

namespace sundrel {

// Message boxes without an owner window, modal to the whole program.
class WindowPrompter : public Prompter {
  public:
    void inform(const std::string& text, const std::string& caption, MessageIcon icon) override;
    // The reason stands under the text, in the box itself: a details button would add
    // a label of Qt's own, English under an English locale.
    void inform_failure(const std::string& text, const std::string& caption, MessageIcon icon,
                        const std::string& reason) override;
    bool ask(const std::string& text, const std::string& caption, MessageIcon icon,
             QuestionId id) override;
    SecretBytes ask_password(PasswordAsk kind) override;

  private:
    int password_asks_ = 0;  // of the password being asked for now
};

}  // namespace sundrel
