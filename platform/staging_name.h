#pragma once

#include <string>
#include <string_view>

namespace sundrel {

// The names of the files written beside a target before they take its place:
// ".<name>.sundrel-" and six letters or digits, with <name> the target's file name,
// shortened at a character boundary where the whole would exceed 255 bytes. Every
// such file our program makes carries one, so a leftover can be told from anything
// else in the directory.

// The name for mkstemp(): the six letters are "XXXXXX".
std::string staging_name_template(std::string_view target);

// A name with six random letters or digits.
std::string random_staging_name(std::string_view target);

// True when `entry`, a name inside the target's directory, has the form above for
// this target.
bool is_staging_name(std::string_view entry, std::string_view target);

}  // namespace sundrel
