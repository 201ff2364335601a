#include "app/file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QTreeView>
#include <algorithm>

namespace sundrel {

namespace {

// Qt's own dialog opens narrow, its name column cut off after a few characters.
void widen_columns(QFileDialog& dialog) {
    auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (details == nullptr) {
        return;  // the desktop's dialog
    }
    dialog.resize(std::max(dialog.width(), 820), std::max(dialog.height(), 480));
    details->header()->setMinimumSectionSize(90);
    details->header()->resizeSection(0, 380);
    details->header()->setStretchLastSection(true);
}

}  // namespace

QStringList open_dialog_filters() {
    // Two video patterns of the design end in a blank ("*.nAVI ", "*.AVI "); file names
    // here don't lose trailing blanks, so they are matched without it.
    // Any file first, since any file can be split, then the manifests to merge.
    return {
        QStringLiteral("所有文件 (*)"),
        QStringLiteral("配置文件 (*.qorvani)"),
        QStringLiteral("可执行文件+配置文件 (*.exe *.qorvani)"),
        QStringLiteral("文本文件+配置文件 (*.txt *.qorvani)"),
        QStringLiteral("常见图片文件+配置文件 (*.bmp *.jpg *.ico *.png *.gif *.qorvani)"),
        QStringLiteral("音频文件+配置文件 (*.mp3 *.wav *.aac *.wma *.qorvani)"),
        QStringLiteral("常见视频文件+配置文件 (*.ASF *.nAVI *.AVI *.MPEG *.MOV *.WMV *.RM *.3gp "
                       "*.mp4 *.rmvb *.swf *.qorvani)"),
    };
}

QString dialog_start_folder(const std::string& box_text) {
    const QFileInfo named(QString::fromStdString(box_text));
    if (named.isAbsolute()) {
        if (named.isDir()) {
            return named.absoluteFilePath();
        }
        if (QFileInfo(named.absolutePath()).isDir()) {
            return named.absolutePath();
        }
    }
    return QDir::homePath();
}

std::unique_ptr<QFileDialog> make_open_dialog(QWidget* parent, const QString& folder) {
    auto dialog = std::make_unique<QFileDialog>(parent, QStringLiteral("打开要分割合并的文件："));
    // The desktop's own dialog where the platform theme or a portal offers one, else
    // Qt's, whose columns are widened to show names, sizes and dates whole.
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setDirectory(folder);
    dialog->setNameFilters(open_dialog_filters());
    dialog->selectNameFilter(open_dialog_filters().front());
    dialog->setFilter(dialog->filter() & ~QDir::CaseSensitive);
    // The filters show their descriptions alone, as written.
    dialog->setOption(QFileDialog::HideNameFilterDetails, true);
    widen_columns(*dialog);
    return dialog;
}

std::optional<std::string> run_open_dialog(QWidget* parent, const QString& folder) {
    const auto dialog = make_open_dialog(parent, folder);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog->selectedFiles().front().toStdString();
}

std::unique_ptr<QFileDialog> make_folder_browser(QWidget* parent, const QString& folder) {
    auto dialog = std::make_unique<QFileDialog>(
        parent, QStringLiteral("选择保存的文件路径(可以直接在编辑框输入)："), folder);
    dialog->setOptions(QFileDialog::ShowDirsOnly);
    dialog->setFileMode(QFileDialog::Directory);
    widen_columns(*dialog);
    return dialog;
}

std::string run_folder_browser(QWidget* parent, const QString& folder) {
    const auto dialog = make_folder_browser(parent, folder);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
        return {};
    }
    return dialog->selectedFiles().front().toStdString();
}

}  // namespace sundrel
