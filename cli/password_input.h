#pragma once

#include <cstddef>
#include <string>

#include "engine/password/password_stream.h"

namespace sundrel {

// A password from the user, never from the command line itself (a process argument can be
// read by every user of the machine).
struct PasswordEntry {
    enum class Status {
        ok,
        no_terminal,  // no terminal to ask on
        empty,        // an empty password protects nothing
        mismatch,     // asked twice, typed differently each time
        unreadable,   // the file can't be read, or the terminal ended the input
        too_long,     // longer than password_max_size bytes
    };
    Status status = Status::unreadable;
    SecretBytes password;  // set when status is ok
};

inline constexpr std::size_t password_max_size = 4096;

// The first line of the file (a regular file, a pipe such as "<(pass show x)", ...) without
// its line end, LF or CR LF.
PasswordEntry read_password_file(const std::string& path);

// Asks on the controlling terminal (/dev/tty), with echo off, whatever the standard streams
// are. `confirm` (a split) asks twice and asks again, up to three times, when the two differ
// or the password is empty.
PasswordEntry ask_terminal_password(bool confirm);

// The same on an open terminal, used for prompts and answers; no_terminal when `fd` isn't one.
PasswordEntry ask_password_on(int fd, bool confirm);

}  // namespace sundrel
