/*
 * Talks to the user on the given streams, passing every text through terminal_text first. Messages
 * from inform are collected and printed by finish, while tell prints at once. ask writes the
 * question with a [y/N] suffix and reads one line.
 */
#include "cli/terminal_prompter.h"

#include <istream>
#include <ostream>


namespace sundrel {

std::string terminal_text(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a CR directly before an LF is dropped; a lone CR stays, so "a\r\nb\rc" becomes
        // "a\nb\rc".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        result += text[i];
    }
    return result;
}

void TerminalPrompter::inform(const std::string& text, const std::string&, MessageIcon) {
    messages_.push_back(terminal_text(text));
}

void TerminalPrompter::inform_failure(const std::string& text, const std::string&, MessageIcon,
                                      const std::string& reason) {
    messages_.push_back(terminal_text(text) + (reason.empty() ? "" : " (" + reason + ")"));
}

void TerminalPrompter::tell(const std::string& line) {
    out_ << terminal_text(line) << std::endl;
}

bool TerminalPrompter::ask(const std::string& text, const std::string&, MessageIcon,
                           QuestionId id) {
    // The command line opens no file manager.
    if (id == QuestionId::open_folder) {
        // The "n" is printed after the question so the output shows the answer taken.
        out_ << terminal_text(text) << " [y/N] n" << std::endl;
        return false;
    }
    out_ << terminal_text(text) << " [y/N] " << std::flush;
    // yes_to_all_ is checked before interactive_, so it answers yes even when nothing can be read.
    if (yes_to_all_) {
        out_ << "y" << std::endl;
        return true;
    }
    if (!interactive_) {
        out_ << "n" << std::endl;
        return false;
    }
    std::string answer;
    // A failed read, such as end of input, counts as No.
    if (!std::getline(in_, answer)) {
        out_ << std::endl;
        return false;
    }
    // Only these exact answers count as yes; "YES", or "y" with a trailing space, is No.
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes" || answer == "是";
}

void TerminalPrompter::finish(CommandOutcome outcome) {
    std::ostream& stream = outcome == CommandOutcome::completed ? out_ : err_;
    for (const std::string& message : messages_) {
        stream << message << '\n';
    }
    stream.flush();
    // Cleared so a later finish doesn't print the same messages again.
    messages_.clear();
}

}  // namespace sundrel
