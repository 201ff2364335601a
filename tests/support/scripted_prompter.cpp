/*
 * Logs each box in boxes_ before any answer is chosen. ask takes queued answers first, then the
 * standing answer, and otherwise fails the test. Passwords come from a queue, and each password
 * request is recorded.
 */
#include "tests/support/scripted_prompter.h"

#include <gtest/gtest.h>

namespace sundrel::testing {

void ScriptedPrompter::inform(const std::string& text, const std::string& caption,
                              MessageIcon icon) {
    // Marked as not a question.
    boxes_.push_back({text, caption, icon, false});
}

bool ScriptedPrompter::ask(const std::string& text, const std::string& caption, MessageIcon icon,
                           QuestionId) {
    boxes_.push_back({text, caption, icon, true});
    if (on_ask) {
        on_ask(text);
    }
    // Queued answers come before answer_always, so a test can script a few answers and then fall
    // back to the standing one.
    if (!answers_.empty()) {
        const bool yes = answers_.front();
        answers_.pop_front();
        return yes;
    }
    // -1 means no standing answer, 1 means yes and 0 means no.
    if (always_ >= 0) {
        return always_ == 1;
    }
    // The failure does not stop the test, which goes on with No.
    ADD_FAILURE() << "unexpected question: " << text;
    return false;
}

SecretBytes ScriptedPrompter::ask_password(PasswordAsk kind) {
    // The request is recorded even when no password is left.
    password_asks_.push_back(kind);
    if (passwords_.empty()) {
        return {};
    }
    SecretBytes password = SecretBytes::copy_of(passwords_.front());
    passwords_.pop_front();
    return password;
}

void ScriptedPrompter::give_passwords(std::initializer_list<std::string> passwords) {
    passwords_.insert(passwords_.end(), passwords.begin(), passwords.end());
}

void ScriptedPrompter::answer(std::initializer_list<bool> answers) {
    answers_.insert(answers_.end(), answers.begin(), answers.end());
}

void ScriptedPrompter::answer_always(bool yes) {
    always_ = yes ? 1 : 0;
}

std::vector<std::string> ScriptedPrompter::texts() const {
    std::vector<std::string> result;
    for (const auto& box : boxes_) {
        result.push_back(box.text);
    }
    return result;
}

std::string ScriptedPrompter::last_text() const {
    return boxes_.empty() ? std::string() : boxes_.back().text;
}

}  // namespace sundrel::testing
