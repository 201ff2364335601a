#pragma once

#include "app/piece_format_menu.h"
#include <QString>

class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTimer;
class QWidget;

namespace sundrel {

class InfoPanel;

// Every control of the main window. Each carries its Chinese name as objectName, and
// so do the menus and menu items (by caption).
struct WindowControls {
    QLabel* label1 = nullptr;  // 标签1
    QLineEdit* file_path = nullptr;
    QPushButton* open_button = nullptr;
    QLabel* label2 = nullptr;
    QLineEdit* save_path = nullptr;
    QPushButton* save_button = nullptr;
    QLabel* label4 = nullptr;
    InfoPanel* file_info = nullptr;
    QLabel* label3 = nullptr;
    QComboBox* split_mode = nullptr;
    QLabel* label5 = nullptr;
    QLineEdit* split_count = nullptr;
    QLabel* label6 = nullptr;
    QLineEdit* split_size = nullptr;
    QComboBox* size_unit = nullptr;
    QComboBox* size_preset = nullptr;  // media sizes; none shown once the size is edited
    QLabel* label7 = nullptr;
    QPlainTextEdit* keyword = nullptr;
    QPushButton* check_button = nullptr;  // 检查, beside 合并, for a manifest
    QPushButton* merge_button = nullptr;
    QPushButton* split_button = nullptr;
    QStatusBar* status_bar = nullptr;
    QLabel* status_notice = nullptr;  // part 0, always "提示："
    QLabel* status_text = nullptr;    // part 1

    QMenu* settings_menu = nullptr;
    QAction* always_on_top = nullptr;
    QAction* write_piece_paths = nullptr;
    QAction* delete_after_split = nullptr;
    QAction* backup_before_split = nullptr;
    QAction* restore_backup = nullptr;
    QAction* encrypt_pieces = nullptr;
    QAction* password_encryption = nullptr;  // 密码加密…, never saved
    QMenu* recovery_menu = nullptr;          // see recovery_menu.h
    PieceFormatMenu piece_format;            // see piece_format_menu.h
    QAction* quit = nullptr;                 // 退出, Ctrl+Q
    QAction* check = nullptr;                // 检查, Ctrl+K, as the button
    QMenu* after_task_menu = nullptr;
    QActionGroup* after_task_group = nullptr;
    QAction* after_none = nullptr;
    QAction* after_close = nullptr;
    QAction* after_power_off = nullptr;
    QMenu* about_menu = nullptr;
    QAction* about_author = nullptr;
    QAction* contact = nullptr;
    QAction* introduction = nullptr;

    QTimer* check_timer = nullptr;  // 时钟_检索
};

// Selects item `index` of a drop-down list by the list's own rule: above the last index
// the last item, -1 or below none. Raises no event of the user's choice.
void select_item(QComboBox& box, int index);

// The item value of the selected unit: 1024, 1024000, or -1 when none is selected.
int selected_unit_factor(const QComboBox& box);

// Builds the menu bar and the controls, at their places in the client area below the
// menu bar, with their initial texts, items and states.
WindowControls build_window_controls(QMainWindow& window);

}  // namespace sundrel
