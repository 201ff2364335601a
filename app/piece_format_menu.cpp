/*
 * Builds the 分割文件格式 submenu under the given settings menu and returns its four checkable items for
 * the caller to read and connect. The two naming items share an exclusive action group owned by
 * `owner`, so exactly one stays checked, starting with 名称_1.扩展名. The checksum and join-script
 * items are independent check marks below a separator.
 */
#include "app/piece_format_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace sundrel {
namespace {

// Every item is checkable, and its tip shows on hover because the menu turns tooltips visible.
QAction* add_item(QMenu& menu, const char* caption, const char* tip) {
    QAction* item = menu.addAction(QString::fromUtf8(caption));
    item->setObjectName(QString::fromUtf8(caption));
    item->setCheckable(true);
    item->setToolTip(QString::fromUtf8(tip));
    return item;
}

}  // namespace

PieceFormatMenu add_piece_format_menu(QMenu& settings_menu, QObject& owner) {
    PieceFormatMenu result;
    result.menu = settings_menu.addMenu(QString::fromUtf8("分割文件格式"));
    result.menu->setObjectName(QString::fromUtf8("菜单_分割文件格式"));
    result.menu->menuAction()->setObjectName(QString::fromUtf8("分割文件格式"));
    result.menu->setToolTipsVisible(true);
    result.underscore =
        add_item(*result.menu, "名称_1.扩展名", "本程序的命名：名称_1.扩展名、名称_2.扩展名……");
    result.numbered = add_item(*result.menu, "名称.扩展名.001",
                               "名称.扩展名.001、.002……：其他合并工具都认得，"
                               "cat 名称.扩展名.* 也按顺序合并");
    auto* group = new QActionGroup(&owner);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    group->addAction(result.underscore);
    group->addAction(result.numbered);
    result.underscore->setChecked(true);
    result.menu->addSeparator();
    result.sums = add_item(*result.menu, "附带校验文件",
                           "在分割文件旁写“名称.扩展名.sha256”：每个分割文件与完整文件各一行，"
                           "可用 sha256sum -c 检查");
    result.join_scripts = add_item(*result.menu, "附带合并脚本",
                                   "在分割文件旁写“名称.join.sh”和“名称.join.cmd”：没有本程序也能"
                                   "检查并合并；加密的分割文件不能附带");
    return result;
}

}  // namespace sundrel
