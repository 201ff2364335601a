/*
 * Shows a merge started without the visible main window as a small dialog with its own progress
 * bar. The constructor wires three signals. The runner's progressed signal updates the step text
 * and the bar. The window's command_box_opening hides the dialog before the merge's closing
 * message. command_finished ends the modal run. merge_with_progress_dialog starts the window's
 * merge, runs the dialog only while a command is running, waits for the command's true end, and
 * finally reports a cancel itself.
 */
#include "app/merge_progress_dialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/main_window.h"
#include "app/progress_text.h"
#include "engine/base/engine_context.h"
#include "engine/base/messages.h"

namespace sundrel {

namespace {

constexpr const char* dialog_title = "正在合并…";

}  // namespace

MergeProgressDialog::MergeProgressDialog(MainWindow& window)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint),
      window_(window),
      step_text_(new QLabel(QString::fromUtf8(dialog_title), this)),
      bar_(new QProgressBar(this)),
      cancel_button_(new QPushButton(QString::fromUtf8("取消"), this)) {
    setObjectName(QStringLiteral("合并进度"));
    setWindowTitle(QString::fromUtf8(dialog_title));
    setWindowModality(Qt::ApplicationModal);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    // Return must not cancel a merge: the button is never the default one.
    cancel_button_->setAutoDefault(false);
    cancel_button_->setDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(step_text_);
    layout->addWidget(bar_);
    layout->addWidget(cancel_button_, 0, Qt::AlignRight);
    setFixedSize(340, 120);

    connect(cancel_button_, &QPushButton::clicked, this, [this] { reject(); });
    connect(&window.runner(), &CommandRunner::progressed, this,
            [this](const ProgressReport& progress) {
                step_text_->setText(QString::fromStdString(progress_step_text(progress)));
                const int percent = progress_percent(progress);
                // A negative percent sets the range to 0..0, which Qt draws as a busy bar. For
                // example, -1 gives range 0..0 and value 0, while 40 gives range 0..100 and value
                // 40.
                bar_->setRange(0, percent < 0 ? 0 : 100);
                bar_->setValue(std::max(percent, 0));
            });
    connect(&window, &MainWindow::command_box_opening, this, [this](bool question) {
        // The merge's closing box stands alone, as the result of the double-click.
        if (!question) {
            hide();
        }
    });
    connect(&window, &MainWindow::command_finished, this, [this] { done(Accepted); });
}

// Esc, the close button and the cancel button all land here, yet the dialog does not close; it
// ends only on command_finished. Disabling the button keeps a second cancel from being sent.
void MergeProgressDialog::reject() {
    window_.cancel_command();
    cancel_button_->setEnabled(false);
}

void merge_with_progress_dialog(MainWindow& window) {
    MergeProgressDialog dialog(window);
    bool cancelled = false;
    // Connected before run_merge, so the outcome is caught however soon the command ends.
    const auto connection = QObject::connect(
        &window, &MainWindow::command_finished, &dialog,
        [&cancelled](CommandOutcome outcome) { cancelled = outcome == CommandOutcome::cancelled; });
    window.run_merge();
    // If run_merge started nothing, no command_finished would ever arrive to end exec, so the
    // dialog is not shown.
    if (window.busy()) {
        // Ends with the merge, or when the dialog hides for the closing box.
        dialog.exec();
    }
    // exec also returns when the dialog hides for the closing box, so the merge may still be
    // running here.
    window.wait_for_command();
    QObject::disconnect(connection);
    // Without the window nothing else would say why the program ends.
    if (cancelled) {
        window.prompter().inform(messages::cancelled, caption_notice, MessageIcon::information);
    }
}

}  // namespace sundrel
