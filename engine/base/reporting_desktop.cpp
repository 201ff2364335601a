/*
 * Wraps another desktop so that a refused action (trashing a path, opening a folder, powering off)
 * also raises a warning box through the prompter, its text built from the message pieces around
 * the path or folder; the wrapped call's result is returned as it came.
 */
#include "engine/base/reporting_desktop.h"

#include "engine/base/engine_context.h"
#include "engine/base/messages.h"

namespace sundrel {

bool ReportingDesktop::move_to_recycle_bin(const std::string& path) {
    const bool moved = desktop_.move_to_recycle_bin(path);
    if (!moved) {
        // The box is shown only after the wrapped call has returned false; the caller still gets
        // false and decides what follows.
        prompter_.inform(messages::trash_failed_head + path + messages::trash_failed_tail,
                         caption_notice, MessageIcon::warning);
    }
    return moved;
}

bool ReportingDesktop::explore_folder(const std::string& directory) {
    const bool opened = desktop_.explore_folder(directory);
    if (!opened) {
        prompter_.inform(
            messages::folder_open_failed_head + directory + messages::folder_open_failed_tail,
            caption_notice, MessageIcon::warning);
    }
    return opened;
}

bool ReportingDesktop::power_off() {
    const bool accepted = desktop_.power_off();
    if (!accepted) {
        prompter_.inform(messages::power_off_failed, caption_notice, MessageIcon::warning);
    }
    return accepted;
}

}  // namespace sundrel
