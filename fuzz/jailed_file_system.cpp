/*
 * Passes file operations to the real Linux file system only when their paths pass under(). Reading
 * and looking up are allowed inside the jail or the readable folder, while changing is allowed
 * inside the jail alone. Calls that create, replace, stage, delete, copy or rename first give
 * their target to note_change before the check, so an attempt on a readable file is remembered
 * though refused. A refused call returns null, false, an empty value or EntryKind::none.
 */
#include "fuzz/jailed_file_system.h"

#include <string_view>

namespace sundrel::fuzzing {

namespace {

bool under(const std::string& path, const std::string& folder) {
    // This is a plain prefix test: with folder "/jail/", "/jail/a" passes and "/jailbreak" fails.
    // An empty folder, such as a readable folder never set, matches nothing.
    if (folder.empty() || path.compare(0, folder.size(), folder) != 0) {
        return false;
    }
    // No component may lead up and out.
    std::string_view rest(path);
    // Components are split at '/'. Empty and "." components pass, while "/jail/a/../../etc" fails
    // at its first "..".
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view component = rest.substr(0, slash);
        if (component == "..") {
            return false;
        }
        // With no slash left, the last component ends the walk.
        rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
    }
    return true;
}

}  // namespace

bool JailedFileSystem::inside(const std::string& path) const {
    return under(path, jail_);
}

bool JailedFileSystem::in_readable(const std::string& path) const {
    return under(path, readable_);
}

std::unique_ptr<InputFile> JailedFileSystem::open_read(const std::string& path) {
    // Reading is the one kind of access also granted in the readable folder.
    return inside(path) || in_readable(path) ? real_.open_read(path) : nullptr;
}

std::unique_ptr<OutputFile> JailedFileSystem::create(const std::string& path,
                                                     std::uint32_t permissions) {
    // Noted before the check, so an attempt on a readable file is recorded even though it fails.
    note_change(path);
    return inside(path) ? real_.create(path, permissions) : nullptr;
}

std::unique_ptr<OutputFile> JailedFileSystem::create_beside(const std::string& target,
                                                            std::uint32_t permissions) {
    note_change(target);
    return inside(target) ? real_.create_beside(target, permissions) : nullptr;
}

bool JailedFileSystem::replace(const std::string& temporary, const std::string& target) {
    note_change(target);
    // Both paths must lie in the jail; a temporary in the readable folder is refused too.
    return inside(temporary) && inside(target) && real_.replace(temporary, target);
}

std::unique_ptr<StagedFile> JailedFileSystem::stage(const std::string& target,
                                                    std::uint32_t permissions) {
    note_change(target);
    return inside(target) ? real_.stage(target, permissions) : nullptr;
}

void JailedFileSystem::remove_stale_staging(const std::string& target) {
    if (inside(target)) {
        real_.remove_stale_staging(target);
    }
}

bool JailedFileSystem::replaceable(const std::string& path) {
    return inside(path) && real_.replaceable(path);
}

bool JailedFileSystem::delete_file(const std::string& path) {
    note_change(path);
    return inside(path) && real_.delete_file(path);
}

bool JailedFileSystem::copy_file(const std::string& from, const std::string& to) {
    // Only the destination is noted. A source in the readable folder is still refused, since it
    // must be inside.
    note_change(to);
    return inside(from) && inside(to) && real_.copy_file(from, to);
}

bool JailedFileSystem::rename_file(const std::string& from, const std::string& to) {
    note_change(from);
    // A rename changes both paths, so either may be the readable one recorded.
    note_change(to);
    return inside(from) && inside(to) && real_.rename_file(from, to);
}

bool JailedFileSystem::same_file(const std::string& a, const std::string& b) {
    // Passed straight through, with no path check.
    return real_.same_file(a, b);
}

std::optional<FileIdentity> JailedFileSystem::identity(const std::string& path) {
    return real_.identity(path);
}

// Looked at only where a file may be read: elsewhere nothing is there.
EntryKind JailedFileSystem::entry_kind(const std::string& path) {
    return inside(path) || in_readable(path) ? real_.entry_kind(path) : EntryKind::none;
}

std::string JailedFileSystem::real_folder(const std::string& folder) {
    // An empty path is the answer for any folder outside both.
    return inside(folder) || in_readable(folder) ? real_.real_folder(folder) : std::string();
}

std::unordered_set<std::string> JailedFileSystem::folder_names(const std::string& folder) {
    return inside(folder) || in_readable(folder) ? real_.folder_names(folder)
                                                 : std::unordered_set<std::string>();
}

}  // namespace sundrel::fuzzing
