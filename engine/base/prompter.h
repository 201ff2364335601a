#pragma once

#include <string>

#include "engine/base/secret_bytes.h"

namespace sundrel {

enum class MessageIcon { information, question, warning, error };

// Which question a command asks, where a front end answers one of them its own way:
// the command line opens no file manager, so it answers No to `open_folder` even when
// told to answer Yes to everything.
enum class QuestionId { confirm, open_folder };

// Why a command wants a password: a split's new one (asked twice), a merge's, or a
// merge's again after a wrong one.
enum class PasswordAsk { new_password, password, again };

// The message-box service of every command: an information box with one OK button,
// a question with Yes and No, and a password question.
class Prompter {
  public:
    virtual ~Prompter() = default;
    virtual void inform(const std::string& text, const std::string& caption, MessageIcon icon) = 0;
    // inform() for a command that failed with the system's `reason` ("No space left on
    // device"; empty when there is none). The text stays as it is; a front end shows the
    // reason beside it. By default only the text is shown.
    virtual void inform_failure(const std::string& text, const std::string& caption,
                                MessageIcon icon, const std::string& reason) {
        (void)reason;
        inform(text, caption, icon);
    }
    // True for Yes.
    virtual bool ask(const std::string& text, const std::string& caption, MessageIcon icon,
                     QuestionId id) = 0;
    // A password, in guarded memory; empty when none is to be had (nowhere to ask, the
    // user gave up). A prompter that can't ask again answers `again` with nothing.
    virtual SecretBytes ask_password(PasswordAsk) { return {}; }
    // A line about the command that needs no answer and doesn't end it (a listed file a
    // merge left where it was). A window may leave it out; the command line prints it.
    virtual void tell(const std::string& line) { (void)line; }
};

}  // namespace sundrel
