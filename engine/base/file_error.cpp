/*
 * Keeps why the last file operation failed in one slot per thread, set from an error code or errno
 * and emptied whenever it is taken, so each reason is reported once.
 */
#include "engine/base/file_error.h"

#include <cerrno>
#include <utility>

namespace sundrel {

namespace {
thread_local std::error_code last_error;
}  // namespace

void note_file_error(std::error_code error) {
    last_error = error;
}

void note_errno() {
    // An errno of zero leaves any earlier reason in place.
    if (errno != 0) {
        last_error = std::error_code(errno, std::generic_category());
    }
}

void clear_file_error() {
    last_error.clear();
}

std::error_code take_file_error() {
    return std::exchange(last_error, {});
}

std::string take_file_error_text() {
    const std::error_code error = std::exchange(last_error, {});
    return error ? error.message() : std::string();
}

}  // namespace sundrel
