#pragma once

class QAction;
class QMenu;
class QObject;

namespace sundrel {

// The options-menu item 分割文件格式: how pieces are named (名称_1.扩展名 or
// 名称.扩展名.001, one of the two) and whether a split also writes the sha256sum file
// and the join scripts for recipients without this program.
struct PieceFormatMenu {
    QMenu* menu = nullptr;
    QAction* underscore = nullptr;
    QAction* numbered = nullptr;
    QAction* sums = nullptr;
    QAction* join_scripts = nullptr;
};

PieceFormatMenu add_piece_format_menu(QMenu& settings_menu, QObject& owner);

}  // namespace sundrel
