/*
 * Builds the 恢复文件 submenu with one checkable item per count, grouped so that only one can be
 * checked, and stores each count as that item's data. The other two functions find items by
 * walking menu.actions() and reading that data back, so they expect the menu that
 * add_recovery_menu returned.
 */
#include "app/recovery_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include "engine/base/messages.h"

namespace sundrel {

namespace {

constexpr int counts[] = {0, 1, 2, 3, 5, 10};

}  // namespace

QMenu* add_recovery_menu(QMenu& settings_menu, QObject& owner) {
    QMenu* menu = settings_menu.addMenu(QString::fromUtf8("恢复文件"));
    menu->setObjectName(QString::fromUtf8("菜单_恢复文件"));
    menu->menuAction()->setObjectName(QString::fromUtf8("恢复文件"));
    // The numbers count files: how many pieces may be lost or damaged and rebuilt.
    const QString tip = QString::fromUtf8(messages::recovery_count_tip);
    menu->menuAction()->setToolTip(tip);
    menu->menuAction()->setStatusTip(tip);
    menu->setToolTipsVisible(true);
    // The group is parented to owner, not to the menu. Because it is exclusive, checking one item
    // unchecks the others, but nothing is checked at first.
    auto* group = new QActionGroup(&owner);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    for (const int count : counts) {
        const QString caption = count == 0 ? QString::fromUtf8("无") : QString::number(count);
        QAction* item = menu->addAction(caption);
        // Named apart from the after-task menu's 无.
        item->setObjectName(QString::fromUtf8("恢复文件_") + caption);
        item->setCheckable(true);
        item->setData(count);
        item->setToolTip(tip);
        item->setStatusTip(tip);
        group->addAction(item);
    }
    return menu;
}

int chosen_recovery_count(const QMenu& menu) {
    for (const QAction* item : menu.actions()) {
        if (item->isChecked()) {
            return item->data().toInt();
        }
    }
    return 0;
}

void choose_recovery_count(QMenu& menu, int count) {
    const QList<QAction*> items = menu.actions();
    for (QAction* item : items) {
        if (item->data().toInt() == count) {
            item->setChecked(true);
            return;
        }
    }
    // No item matched, e.g. for count 4: the first item is checked, which is 无 because counts
    // starts with 0.
    items.front()->setChecked(true);
}

}  // namespace sundrel
