#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "engine/base/command_outcome.h"
#include "engine/base/prompter.h"

namespace sundrel {

// Messages and questions on the terminal. A message ends its command, so messages
// are printed when the command returns: on standard output when it ran to its end,
// on standard error when it stopped.
class TerminalPrompter : public Prompter {
  public:
    TerminalPrompter(bool yes_to_all, bool interactive, std::istream& in, std::ostream& out,
                     std::ostream& err)
        : yes_to_all_(yes_to_all), interactive_(interactive), in_(in), out_(out), err_(err) {}

    void inform(const std::string& text, const std::string& caption, MessageIcon icon) override;
    // The message with the reason after it in parentheses.
    void inform_failure(const std::string& text, const std::string& caption, MessageIcon icon,
                        const std::string& reason) override;
    bool ask(const std::string& text, const std::string& caption, MessageIcon icon,
             QuestionId id) override;
    // Printed at once, on standard output.
    void tell(const std::string& line) override;

    void finish(CommandOutcome outcome);

  private:
    bool yes_to_all_;
    bool interactive_;
    std::istream& in_;
    std::ostream& out_;
    std::ostream& err_;
    std::vector<std::string> messages_;
};

// The box texts use CR LF; a terminal wants LF.
std::string terminal_text(const std::string& text);

}  // namespace sundrel
