#pragma once

#include <string>

namespace sundrel {

class MainWindow;

// The panel text for an existing file: name, extension, size in KB, folder and
// creation time, on lines separated by empty lines.
std::string file_info_text(const std::string& path);

// Once a second: shows what is known of the chosen file, says in the status bar what
// is missing, and enables Merge for a manifest and Split for complete inputs. Keeps the
// settings file private. While a command runs, the window alone sets the buttons and the
// status text.
void input_check(MainWindow& window);

}  // namespace sundrel
