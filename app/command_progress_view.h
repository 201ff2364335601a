#pragma once

#include <QString>

#include "engine/base/progress.h"

class QLabel;
class QProgressBar;
class QStatusBar;
class QWidget;

namespace sundrel {

// How far a running command has come, in the main window: the step in the status text,
// a bar at the right end of the status bar, the percentage in the window's title.
class CommandProgressView {
  public:
    CommandProgressView(QWidget& window, QStatusBar& status_bar, QLabel& status_text);

    // Shows the bar empty and `text` as the status text.
    void begin(const QString& text);
    void show(const ProgressReport& progress);
    // The bar goes; the status text takes its whole width and its text from before
    // again, and the title its own text.
    void end();

    QProgressBar* bar() const { return bar_; }

  private:
    QWidget& window_;
    QLabel& status_text_;
    QProgressBar* bar_;
    QString title_;
    QString text_before_;
    int text_width_ = 0;
    bool running_ = false;
};

}  // namespace sundrel
