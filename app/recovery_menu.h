#pragma once

class QMenu;
class QObject;

namespace sundrel {

// The options-menu item 恢复文件: how many recovery pieces a split writes after its
// pieces, one choice among 无, 1, 2, 3, 5 and 10. Starts with none chosen.
QMenu* add_recovery_menu(QMenu& settings_menu, QObject& owner);

// The count of the chosen item; 0 for 无 or when none is chosen.
int chosen_recovery_count(const QMenu& menu);

// Chooses the item of `count`, 无 when no item has that count. Raises no event of the
// user's choice.
void choose_recovery_count(QMenu& menu, int count);

}  // namespace sundrel
