#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace sundrel {

class MainWindow;

// The merge of a manifest opened from the file manager, when the main window is never
// shown: the step and a bar while the window's merge runs, and a cancel button. Esc,
// the button and the window's close button cancel; Return does nothing. The dialog goes
// when the merge opens its closing box, and ends with the merge.
class MergeProgressDialog : public QDialog {
    Q_OBJECT
  public:
    explicit MergeProgressDialog(MainWindow& window);

    QLabel* step_text() const { return step_text_; }
    QProgressBar* bar() const { return bar_; }
    QPushButton* cancel_button() const { return cancel_button_; }

    // Cancels the merge; the dialog stays until the merge has ended.
    void reject() override;

  private:
    MainWindow& window_;
    QLabel* step_text_;
    QProgressBar* bar_;
    QPushButton* cancel_button_;
};

// Runs the window's merge of its file path with the dialog showing, and returns once
// the merge has ended.
void merge_with_progress_dialog(MainWindow& window);

}  // namespace sundrel
