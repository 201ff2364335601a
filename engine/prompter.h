#pragma once

#include <string>

namespace sundrel {

enum class MessageIcon { information, question, warning, error };

// The message-box service of every command: an information box with one OK button,
// and a question with Yes and No.
class Prompter {
  public:
    virtual ~Prompter() = default;
    virtual void inform(const std::string& text, const std::string& caption, MessageIcon icon) = 0;
    // True for Yes.
    virtual bool ask(const std::string& text, const std::string& caption, MessageIcon icon) = 0;
};

}  // namespace sundrel
