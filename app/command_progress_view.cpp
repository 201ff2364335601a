/*
 * Shows a running command's progress in the status bar and the window title. The constructor adds
 * a hidden bar at the status bar's right end. begin saves the title, status text and text width on
 * the first call of a run and narrows the text to make room for the bar. show updates the text,
 * bar and title from each report, and end restores what begin saved. begin must come first, since
 * show writes the saved title back.
 */
#include "app/command_progress_view.h"

#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QWidget>

#include "app/progress_text.h"

namespace sundrel {

namespace {

constexpr int bar_width = 130;
constexpr int bar_gap = 4;

}  // namespace

CommandProgressView::CommandProgressView(QWidget& window, QStatusBar& status_bar,
                                         QLabel& status_text)
    : window_(window), status_text_(status_text), bar_(new QProgressBar(&status_bar)) {
    bar_->setObjectName(QStringLiteral("进度条"));
    bar_->setRange(0, 100);
    bar_->setFixedWidth(bar_width);
    bar_->setTextVisible(true);
    status_bar.addPermanentWidget(bar_);
    bar_->hide();
}

void CommandProgressView::begin(const QString& text) {
    // A second begin during a run keeps what the first one saved, so end still restores the state
    // from before the run.
    if (!running_) {
        title_ = window_.windowTitle();
        text_before_ = status_text_.text();
        text_width_ = status_text_.minimumWidth();
        running_ = true;
    }
    // The status bar has no room to spare: the text gives the bar its place.
    status_text_.setFixedWidth(text_width_ - bar_width - bar_gap);
    status_text_.setText(text);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->show();
}

void CommandProgressView::show(const ProgressReport& progress) {
    status_text_.setText(QString::fromStdString(progress_step_text(progress)));
    const int percent = progress_percent(progress);
    // A negative percent means the share is unknown. The 0..0 range turns the bar into a busy
    // indicator, and the title drops its percentage.
    if (percent < 0) {
        bar_->setRange(0, 0);  // busy, share unknown
        window_.setWindowTitle(title_);
        return;
    }
    bar_->setRange(0, 100);
    bar_->setValue(percent);
    // For example, 42 with the title T gives "42% - T".
    window_.setWindowTitle(QString::number(percent) + QStringLiteral("% - ") + title_);
}

void CommandProgressView::end() {
    if (!running_) {
        return;
    }
    running_ = false;
    bar_->hide();
    status_text_.setFixedWidth(text_width_);
    status_text_.setText(text_before_);
    window_.setWindowTitle(title_);
}

}  // namespace sundrel
