/*
 * Turns the password source chosen at construction into one answer per ask_password call: the
 * password file's first line, or a terminal prompt. On any failure it writes the reason to the
 * error stream and returns an empty result.
 */
#include "cli/password_prompter.h"

#include <ostream>

#include "cli/password_input.h"

namespace sundrel {
namespace {

// The message for a failed entry, worded for the file or for the terminal. It is null for ok and
// no_terminal, so no line is printed for either.
const char* reason(PasswordEntry::Status status, bool from_file) {
    switch (status) {
        case PasswordEntry::Status::ok:
        case PasswordEntry::Status::no_terminal:
            return nullptr;
        case PasswordEntry::Status::empty:
            return from_file ? "the password file's first line is empty"
                             : "an empty password protects nothing";
        case PasswordEntry::Status::mismatch:
            return "the passwords typed differ";
        case PasswordEntry::Status::unreadable:
            return from_file ? "the password file can't be read" : "no password was typed";
        case PasswordEntry::Status::too_long:
            return "the password is longer than 4096 bytes";
    }
    return nullptr;
}

}  // namespace

SecretBytes PasswordPrompter::ask_password(PasswordAsk kind) {
    // A second ask, after a wrong password, gets nothing, so the command stops instead of asking
    // again.
    if (kind == PasswordAsk::again) {
        return {};
    }
    const bool from_file = !password_file_.empty();
    PasswordEntry entry = from_file ? read_password_file(password_file_)
                                    : ask_terminal_password(kind == PasswordAsk::new_password);
    if (entry.status == PasswordEntry::Status::ok) {
        return std::move(entry.password);
    }
    if (const char* why = reason(entry.status, from_file)) {
        err_ << "sundrel-cli: " << why << "\n";
    }
    return {};
}

}  // namespace sundrel
