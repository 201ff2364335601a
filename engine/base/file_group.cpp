/*
 * Tells whether a path names one of the group's files, by spelling or by file identity, with each
 * member's identity looked up only once, when it is added.
 */
#include "engine/base/file_group.h"

namespace sundrel {

void FileGroup::add(const std::string& path) {
    members_.push_back({path, files_.identity(path)});
}

bool FileGroup::names_one(const std::string& path) const {
    for (const Member& member : members_) {
        if (path == member.path) {
            return true;
        }
    }
    // The only disk look of a question, made once the spelling has matched no member. A member
    // that was missing when added has no identity, so it never equals the identity found here.
    const auto file = files_.identity(path);
    if (!file) {
        return false;
    }
    for (const Member& member : members_) {
        if (member.identity == file) {
            return true;
        }
    }
    return false;
}

}  // namespace sundrel
