/*
 * Creates the main window's menus and widgets, names each one in Chinese and fills a
 * WindowControls with plain pointers to them. The widgets are owned through their Qt parents: the
 * window, the client area or a menu. build_window_controls builds the menus first, then a central
 * client widget whose children sit at fixed pixel places, then the check timer. Small helpers set
 * the names and the geometry, and select_item and selected_unit_factor work on the drop-down lists
 * built here.
 */
#include "app/window_controls.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>

#include "app/info_panel.h"
#include "app/number_box_filter.h"
#include "app/piece_format_menu.h"
#include "app/recovery_menu.h"
#include "app/select_all_filter.h"
#include "engine/commands/size_presets.h"
#include "engine/commands/split_request.h"

namespace sundrel {

namespace {

// Names and places the widget and returns it with its own type, so callers keep e.g. InfoPanel*
// rather than QWidget*.
template <typename Widget>
Widget* place(Widget* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromUtf8(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

QLabel* label(QWidget* client, const char* name, const char* text, int left, int top, int width,
              int height) {
    auto* widget = new QLabel(QString::fromUtf8(text), client);
    widget->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return place(widget, name, left, top, width, height);
}

QLineEdit* line_edit(QWidget* client, const char* name, int left, int top, int width, int height) {
    auto* widget = new QLineEdit(client);
    return place(widget, name, left, top, width, height);
}

QPushButton* button(QWidget* client, const char* name, const char* text, int left, int top,
                    int width, int height) {
    auto* widget = new QPushButton(QString::fromUtf8(text), client);
    // Keeps the button from becoming a default button that Return would press.
    widget->setAutoDefault(false);
    return place(widget, name, left, top, width, height);
}

QAction* item(QMenu* menu, const char* caption, bool checkable) {
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    // The caption becomes the object name, so equal captions in two menus would share a name; the
    // recovery menu renames its 无 for that reason.
    action->setObjectName(QString::fromUtf8(caption));
    action->setCheckable(checkable);
    return action;
}

QMenu* menu(QMenuBar* bar, const char* caption) {
    QMenu* result = bar->addMenu(QString::fromUtf8(caption));
    // Menus are named 菜单_ plus their caption, as the recovery menu is.
    result->setObjectName(QString("菜单_") + QString::fromUtf8(caption));
    return result;
}

void build_menus(QMainWindow& window, WindowControls& c) {
    QMenuBar* bar = window.menuBar();
    // The menu stays in the window whatever the desktop offers: the places below count
    // from its lower edge.
    bar->setNativeMenuBar(false);

    c.settings_menu = menu(bar, "设置");
    c.always_on_top = item(c.settings_menu, "总在最前", true);
    c.write_piece_paths = item(c.settings_menu, "写配置文件", true);
    c.delete_after_split = item(c.settings_menu, "分割后删除文件", true);
    c.backup_before_split = item(c.settings_menu, "分割前备份文件", true);
    c.restore_backup = item(c.settings_menu, "还原备份文件", false);
    // Starts disabled; this builder never enables it.
    c.restore_backup->setEnabled(false);
    c.encrypt_pieces = item(c.settings_menu, "分割文件加密", true);
    c.encrypt_pieces->setToolTip(
        QString::fromUtf8("只为与旧版兼容而打乱分割文件：任何有本程序的人都能还原，不保护内容。"
                          "要保护内容，请用“密码加密…”。"));
    c.password_encryption = item(c.settings_menu, "密码加密…", true);
    c.password_encryption->setToolTip(
        QString::fromUtf8("分割前询问密码（输入两次），用它加密分割文件：没有密码无法合成，"
                          "分割文件被改动也能发现。密码不会保存。"));
    c.settings_menu->setToolTipsVisible(true);
    c.piece_format = add_piece_format_menu(*c.settings_menu, window);
    c.recovery_menu = add_recovery_menu(*c.settings_menu, window);
    // The chosen manifest's set, piece by piece; enabled with the button beside 合并.
    c.check = item(c.settings_menu, "检查", false);
    // The item is disabled from the start, so Ctrl+K does nothing until it is enabled.
    c.check->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    c.check->setEnabled(false);
    window.addAction(c.check);
    c.settings_menu->addSeparator();
    // Through the exit question, as the window's close button.
    c.quit = item(c.settings_menu, "退出", false);
    c.quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Heard while the menu is closed: the window holds the item too.
    window.addAction(c.quit);

    c.after_task_menu = menu(bar, "任务完成后");
    c.after_none = item(c.after_task_menu, "无", true);
    c.after_close = item(c.after_task_menu, "关闭程序", true);
    c.after_power_off = item(c.after_task_menu, "光机", true);
    // One choice among three; the group starts with none checked.
    c.after_task_group = new QActionGroup(&window);
    c.after_task_group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    for (QAction* action : {c.after_none, c.after_close, c.after_power_off}) {
        c.after_task_group->addAction(action);
    }

    c.about_menu = menu(bar, "关于");
    c.about_author = item(c.about_menu, "关于程序作者", false);
    c.contact = item(c.about_menu, "联系方式", false);
    c.about_menu->addSeparator();
    c.introduction = item(c.about_menu, "简介", false);
}

void build_client(QWidget* client, WindowControls& c) {
    // Created in tab order. Widths marked "text fit" are wider than the design so that
    // the Chinese label texts are not clipped in the fonts of a Linux desktop.
    c.label1 = label(client, "标签1", "文件路径：", 0, 1, 80, 26);
    c.file_path = line_edit(client, "编辑框_文件路径", 96, 1, 300, 26);
    c.open_button = button(client, "按钮_打开", "打开", 405, 1, 80, 26);
    c.label2 = label(client, "标签2", "文件保存路径：", 0, 34, 94, 26);  // text fit (80)
    c.save_path = line_edit(client, "编辑框_文件保存路径", 96, 34, 300, 26);
    c.save_button = button(client, "按钮_保存", "保存", 405, 34, 80, 26);
    c.label4 = label(client, "标签4", "文件信息：", 0, 72, 80, 26);

    c.file_info = place(new InfoPanel(client), "标签_文件信息", 0, 106, 480, 142);
    c.file_info->set_text("未打开文件！");

    c.label3 = label(client, "标签3", "分割类型：", 8, 252, 80, 24);
    c.split_mode = place(new QComboBox(client), "组合框_分割类型", 97, 253, 123, 20);
    c.split_mode->addItems({QString::fromUtf8("份数分割"), QString::fromUtf8("大小分割"),
                            QString::fromUtf8("关键词分割")});
    // Index 0 is 份数分割, the first of the three modes.
    c.split_mode->setCurrentIndex(0);

    c.label5 = label(client, "标签5", "分割份数：", 7, 282, 80, 24);
    c.split_count = line_edit(client, "编辑框_分割份数", 97, 282, 123, 24);
    new NumberBoxFilter(c.split_count, NumberKind::whole);

    c.label6 = label(client, "标签6", "分割大小：", 6, 313, 80, 24);
    c.split_size = line_edit(client, "编辑框_分割大小", 97, 313, 76, 24);
    new NumberBoxFilter(c.split_size, NumberKind::decimal);
    c.size_unit = place(new QComboBox(client), "组合框_大小", 180, 315, 40, 20);
    c.size_unit->addItem(QStringLiteral("KB"), 1024);
    // Each unit carries its factor as item data, which selected_unit_factor reads back: KB gives
    // 1024 and M gives 1024000.
    c.size_unit->addItem(QStringLiteral("M"), 1024000);
    // Bytes, for the exact sizes of the media below.
    c.size_unit->addItem(QStringLiteral("B"), unit_byte);
    c.size_unit->setCurrentIndex(0);
    // Under the size box: a medium puts its largest file's size into the boxes.
    c.size_preset = place(new QComboBox(client), "组合框_常用大小", 97, 343, 123, 20);
    // Shown while no item is current.
    c.size_preset->setPlaceholderText(QString::fromUtf8("按介质大小…"));
    for (const SizePreset& preset : size_presets()) {
        // This is the index the next item gets, so its tooltip lands on that item.
        const int at = c.size_preset->count();
        c.size_preset->addItem(
            QString::fromUtf8(preset.label.data(), static_cast<qsizetype>(preset.label.size())),
            QVariant::fromValue<qlonglong>(preset.bytes));
        // The C locale formats with no group separators whatever the user's locale, e.g. 1000000
        // as 1000000.
        c.size_preset->setItemData(
            at,
            QString::fromUtf8("每个分割文件不超过 %1 字节")
                .arg(QLocale::c().toString(static_cast<qlonglong>(preset.bytes))),
            Qt::ToolTipRole);
    }
    // Adding the first item made index 0 current; -1 undoes that, so the placeholder shows and no
    // medium is chosen.
    c.size_preset->setCurrentIndex(-1);
    c.size_preset->setToolTip(QString::fromUtf8("分割文件不大于所选介质能存放的单个文件"));

    c.label7 = label(client, "标签7", "分割关键词：", 240, 252, 80, 24);
    c.keyword = place(new QPlainTextEdit(client), "编辑框_分割关键词", 238, 281, 242, 55);
    // Always showing the scroll bar keeps the wrap width from changing as lines are added.
    c.keyword->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    c.keyword->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab moves to the next control instead of typing a tab, which keeps the tab order.
    c.keyword->setTabChangesFocus(true);

    c.check_button = button(client, "按钮_检查", "检查", 226, 354, 62, 30);
    c.check_button->setEnabled(false);
    c.merge_button = button(client, "按钮_合并", "合并", 295, 354, 80, 30);
    c.merge_button->setEnabled(false);
    c.split_button = button(client, "按钮_分割", "分割", 392, 354, 80, 30);
    c.split_button->setEnabled(false);

    // Taller than the design's 20: the bar keeps a strip above its parts, which would
    // cut the text off.
    c.status_bar = place(new QStatusBar(client), "状态条1", 0, 413, 495, 22);
    // No size grip: this bar is a child of the client area, not the window's own status bar.
    c.status_bar->setSizeGripEnabled(false);
    c.status_notice = new QLabel(QString::fromUtf8("提示："), c.status_bar);
    c.status_notice->setObjectName(QStringLiteral("状态条1_部分0"));
    c.status_notice->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // The two fixed widths, 50 and 445, add up to the bar's width of 495.
    c.status_notice->setFixedWidth(50);
    c.status_text = new QLabel(c.status_bar);
    c.status_text->setObjectName(QStringLiteral("状态条1_部分1"));
    c.status_text->setFixedWidth(445);
    c.status_bar->addWidget(c.status_notice);
    c.status_bar->addWidget(c.status_text);

    for (QObject* box : {static_cast<QObject*>(c.file_path), static_cast<QObject*>(c.save_path),
                         static_cast<QObject*>(c.keyword)}) {
        // Each filter is the box's child, so nothing here needs to hold it.
        new SelectAllFilter(box);
    }
}

}  // namespace

// Out-of-range indexes are clamped: e.g. with 3 items, index 7 selects item 2 and -5 selects none.
// An empty list gives min(index, -1), so none is selected.
void select_item(QComboBox& box, int index) {
    if (index < 0) {
        box.setCurrentIndex(-1);
    } else {
        box.setCurrentIndex(std::min(index, box.count() - 1));
    }
}

int selected_unit_factor(const QComboBox& box) {
    // currentData holds the factor put in by build_client; no selection gives -1 rather than a
    // factor.
    return box.currentIndex() < 0 ? -1 : box.currentData().toInt();
}

// The returned struct is only a set of pointers; the widgets live on under window.
WindowControls build_window_controls(QMainWindow& window) {
    WindowControls c;
    build_menus(window, c);
    auto* client = new QWidget(&window);
    client->setObjectName(QStringLiteral("客户区"));
    // As the central widget, the client area sits below the menu bar, so the places above count
    // from there.
    window.setCentralWidget(client);
    build_client(client, c);

    c.check_timer = new QTimer(&window);
    c.check_timer->setObjectName(QStringLiteral("时钟_检索"));
    // The timer ticks once a second but isn't started here.
    c.check_timer->setInterval(1000);
    return c;
}

}  // namespace sundrel
