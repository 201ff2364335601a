#pragma once

#include <QDialog>
#include <string>

#include "engine/commands/verify_command.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace sundrel {

// The words the window shows for a file's state and for a check as a whole.
std::string piece_state_text(PieceState state, bool of_this_set);
std::string check_summary_text(const SetReport& report);

// A check's report: the check files of a set without a manifest, each piece and recovery
// piece with its state, the summary, and a 修复 button when the recovery pieces can
// rebuild what is lost.
class CheckDialog : public QDialog {
    Q_OBJECT
  public:
    CheckDialog(const SetReport& report, QWidget* parent);

    QTableWidget* table() const { return table_; }
    QLabel* summary() const { return summary_; }
    // Null unless the set is repairable.
    QPushButton* repair_button() const { return repair_; }

  signals:
    // 修复 was pressed; the dialog closes.
    void repair_requested();

  private:
    QTableWidget* table_ = nullptr;
    QLabel* summary_ = nullptr;
    QPushButton* repair_ = nullptr;
};

}  // namespace sundrel
