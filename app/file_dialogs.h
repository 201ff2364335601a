#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>

class QFileDialog;
class QWidget;

namespace sundrel {

// The six filters of the Open dialog, each showing piece manifests too but the last.
QStringList open_dialog_filters();

// The folder a dialog opens in for a box holding `box_text`: the folder the text names,
// else the folder of the file it names, else the user's home. Only absolute paths
// count, so the dialogs never start in the program's own (working) folder.
QString dialog_start_folder(const std::string& box_text);

// The Open dialog, set up but not shown: an existing file, the first filter, patterns
// matched regardless of case, opened in `folder`.
std::unique_ptr<QFileDialog> make_open_dialog(QWidget* parent, const QString& folder);

// Shows the Open dialog; the chosen file's full path, or nothing when cancelled.
std::optional<std::string> run_open_dialog(QWidget* parent, const QString& folder);

// The folder browser, set up but not shown, opened in `folder`.
std::unique_ptr<QFileDialog> make_folder_browser(QWidget* parent, const QString& folder);

// Shows the folder browser; the chosen folder without a trailing "/" (the root stays
// "/"), or the empty text when cancelled.
std::string run_folder_browser(QWidget* parent, const QString& folder);

}  // namespace sundrel
