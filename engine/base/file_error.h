#pragma once

#include <string>
#include <system_error>

namespace sundrel {

// Why the last failing file operation of this thread failed. The file system notes the
// system's error where a call fails; a command that gives up on that failure hands the
// reason on with its message, so the user learns "No space left on device" and not
// only that writing failed. Kept per thread: a command and its file calls share one.
void note_file_error(std::error_code error);
// Notes errno as the reason.
void note_errno();
// Forgets the reason, so an old failure that was dealt with isn't shown for a new one.
void clear_file_error();
// The reason noted on this thread, forgotten here: a worker thread hands it to the
// thread that reports its failure, which notes it again.
std::error_code take_file_error();
// The reason as the system words it ("No space left on device"); empty when none was
// noted. Reading it forgets it.
std::string take_file_error_text();

}  // namespace sundrel
