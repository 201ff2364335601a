#pragma once

#include <QList>
#include <QObject>
#include <QUrl>
#include <functional>
#include <string>

namespace sundrel {

// The text a drop hands over: the full path of one file, or of several files each
// followed by CR LF. Only local files count; empty when there is none.
std::string dropped_files_text(const QList<QUrl>& urls);

// Takes files dropped anywhere on the window, also on the text boxes, which would
// otherwise insert the files' addresses as text. Text dragged between boxes is left
// to the boxes.
class FileDropFilter : public QObject {
    Q_OBJECT
  public:
    FileDropFilter(QObject* parent, std::function<void(const std::string&)> take);
    // Watches `target` (which must accept drops) for dropped files.
    void watch(QWidget* target);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::function<void(const std::string&)> take_;
};

}  // namespace sundrel
