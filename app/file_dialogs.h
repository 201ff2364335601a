#pragma once

#include <QStringList>
#include <memory>
#include <optional>
#include <string>

class QFileDialog;
class QWidget;

namespace sundrel {

// The six filters of the Open dialog, each showing piece manifests too but the last.
QStringList open_dialog_filters();

// The Open dialog, set up but not shown: an existing file, the first filter, patterns
// matched regardless of case.
std::unique_ptr<QFileDialog> make_open_dialog(QWidget* parent);

// Shows the Open dialog; the chosen file's full path, or nothing when cancelled.
std::optional<std::string> run_open_dialog(QWidget* parent);

// Shows the folder browser; the chosen folder without a trailing "/" (the root stays
// "/"), or the empty text when cancelled.
std::string run_folder_browser(QWidget* parent);

}  // namespace sundrel
