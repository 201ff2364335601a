/*
 * Turns files dropped on watched widgets into one text handed to a callback. watch makes a widget
 * accept drops and routes its events through this filter. The filter claims drag-enter, drag-move
 * and drop events that carry local files, and calls the callback only on the drop itself.
 */
#include "app/file_drop.h"

#include <QDropEvent>
#include <QMimeData>
#include <QWidget>
#include <vector>

namespace sundrel {

std::string dropped_files_text(const QList<QUrl>& urls) {
    std::vector<std::string> paths;
    for (const QUrl& url : urls) {
        if (url.isLocalFile()) {
            paths.push_back(url.toLocalFile().toStdString());
        }
    }
    // One file gives its bare path; two files a and b give "a\r\nb\r\n".
    if (paths.size() == 1) {
        return paths.front();
    }
    std::string text;
    for (const std::string& path : paths) {
        text += path + "\r\n";
    }
    return text;
}

FileDropFilter::FileDropFilter(QObject* parent, std::function<void(const std::string&)> take)
    : QObject(parent), take_(std::move(take)) {}

void FileDropFilter::watch(QWidget* target) {
    target->setAcceptDrops(true);
    target->installEventFilter(this);
}

bool FileDropFilter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) {
        return QObject::eventFilter(watched, event);
    }
    auto* drop = static_cast<QDropEvent*>(event);
    const QMimeData* data = drop->mimeData();
    // Drags without URLs, such as text dragged between boxes, fall through to the usual handling,
    // as do drags with only non-local URLs below.
    if (data == nullptr || !data->hasUrls()) {
        return QObject::eventFilter(watched, event);
    }
    const std::string text = dropped_files_text(data->urls());
    if (text.empty()) {
        return QObject::eventFilter(watched, event);
    }
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (type == QEvent::Drop) {
        take_(text);
    }
    return true;
}

}  // namespace sundrel
