// The form of the main window: every control with its name, place, size, text and
// initial state, the menu tree, and texts that fit their controls.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyleOptionComboBox>
#include <QTimer>

#include "app/info_panel.h"
#include "app/window_frame.h"
#include "engine/commands/size_presets.h"
#include "tests/app/window_fixture.h"

namespace sundrel::testing {
namespace {

// One expected control. Its place is compared with geometry(), which is relative to the central
// widget it lives in.
struct ControlRow {
    const char* name;
    const char* kind;  // Qt class
    int left, top, width, height;
    const char* text;  // label, button or first item; nullptr for none
    bool enabled;
};

// The design's places; 标签2 is wider (80 in the design) and 状态条1 taller (20) for
// their texts to fit.
const ControlRow control_table[] = {
    {"标签1", "QLabel", 0, 1, 80, 26, "文件路径：", true},
    {"编辑框_文件路径", "QLineEdit", 96, 1, 300, 26, "", true},
    {"按钮_打开", "QPushButton", 405, 1, 80, 26, "打开", true},
    {"标签2", "QLabel", 0, 34, 94, 26, "文件保存路径：", true},
    {"编辑框_文件保存路径", "QLineEdit", 96, 34, 300, 26, "", true},
    {"按钮_保存", "QPushButton", 405, 34, 80, 26, "保存", true},
    {"标签4", "QLabel", 0, 72, 80, 26, "文件信息：", true},
    {"标签_文件信息", "sundrel::InfoPanel", 0, 106, 480, 142, "未打开文件！", true},
    {"标签3", "QLabel", 8, 252, 80, 24, "分割类型：", true},
    {"组合框_分割类型", "QComboBox", 97, 253, 123, 20, "份数分割", true},
    {"标签5", "QLabel", 7, 282, 80, 24, "分割份数：", true},
    {"编辑框_分割份数", "QLineEdit", 97, 282, 123, 24, "", true},
    {"标签6", "QLabel", 6, 313, 80, 24, "分割大小：", true},
    {"编辑框_分割大小", "QLineEdit", 97, 313, 76, 24, "", true},
    {"组合框_大小", "QComboBox", 180, 315, 40, 20, "KB", true},
    {"标签7", "QLabel", 240, 252, 80, 24, "分割关键词：", true},
    {"编辑框_分割关键词", "QPlainTextEdit", 238, 281, 242, 55, "", true},
    {"按钮_检查", "QPushButton", 226, 354, 62, 30, "检查", false},
    {"按钮_合并", "QPushButton", 295, 354, 80, 30, "合并", false},
    {"按钮_分割", "QPushButton", 392, 354, 80, 30, "分割", false},
    {"状态条1", "QStatusBar", 0, 413, 495, 22, nullptr, true},
};

// Reads the shown text of each known kind of control and returns empty for any other kind. The
// status bar is one such kind, and its row has nullptr, so its text is never compared.
QString control_text(QWidget* widget) {
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        return label->text();
    }
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        return button->text();
    }
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        return line->text();
    }
    if (auto* text = qobject_cast<QPlainTextEdit*>(widget)) {
        return text->toPlainText();
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        return combo->currentText();
    }
    if (auto* panel = qobject_cast<InfoPanel*>(widget)) {
        return QString::fromStdString(panel->text());
    }
    return {};
}

using FormTest = WindowTest;

TEST_F(FormTest, EveryControlHasItsNamePlaceTextAndState) {
    QWidget* client = window().centralWidget();
    for (const ControlRow& row : control_table) {
        SCOPED_TRACE(row.name);
        // findChild searches all descendants by object name, so nested controls are found too.
        auto* widget = client->findChild<QWidget*>(QString::fromUtf8(row.name));
        ASSERT_NE(widget, nullptr);
        // Compares the exact class name, so a subclass wouldn't pass. For that reason the panel's
        // row gives its name with the namespace.
        EXPECT_STREQ(widget->metaObject()->className(), row.kind);
        EXPECT_EQ(widget->geometry(), QRect(row.left, row.top, row.width, row.height));
        if (row.text != nullptr) {
            EXPECT_EQ(control_text(widget), QString::fromUtf8(row.text));
        }
        EXPECT_EQ(widget->isEnabled(), row.enabled);
        // isHidden rather than isVisible, because the window isn't shown in this test and
        // isVisible would be false for every control.
        EXPECT_FALSE(widget->isHidden());
    }
}

TEST_F(FormTest, ControlsStartBelowTheMenuBar) {
    // Shown and given its events so that the menu bar and the central widget get their final
    // places.
    window().show();
    run_pending_events();
    // QRect::bottom() is top + height - 1, so the +1 places the client area directly under the
    // menu bar with no gap.
    EXPECT_EQ(window().centralWidget()->geometry().top(),
              window().menuBar()->geometry().bottom() + 1);
    // The lowest control is inside the client area.
    EXPECT_LE(controls().status_bar->geometry().bottom(), window().centralWidget()->height());
}

TEST_F(FormTest, DropDownListsHoldTheirItemsAndValues) {
    const QComboBox& mode = *controls().split_mode;
    ASSERT_EQ(mode.count(), 3);
    EXPECT_EQ(mode.itemText(0), QStringLiteral("份数分割"));
    EXPECT_EQ(mode.itemText(1), QStringLiteral("大小分割"));
    EXPECT_EQ(mode.itemText(2), QStringLiteral("关键词分割"));
    EXPECT_FALSE(mode.isEditable());
    EXPECT_EQ(mode.currentIndex(), 0);

    const QComboBox& unit = *controls().size_unit;
    ASSERT_EQ(unit.count(), 3);
    EXPECT_EQ(unit.itemText(0), QStringLiteral("KB"));
    EXPECT_EQ(unit.itemData(0).toInt(), 1024);
    EXPECT_EQ(unit.itemText(1), QStringLiteral("M"));
    // The item data are byte factors: M stands for 1000 × 1024 = 1024000, not 1024 × 1024.
    EXPECT_EQ(unit.itemData(1).toInt(), 1024000);
    // Bytes, for a medium's exact size.
    EXPECT_EQ(unit.itemText(2), QStringLiteral("B"));
    EXPECT_EQ(unit.itemData(2).toInt(), 1);
    EXPECT_FALSE(unit.isEditable());
    EXPECT_EQ(unit.currentIndex(), 0);

    // The media, in the order of the shared table, none chosen.
    const QComboBox& media = *controls().size_preset;
    ASSERT_EQ(static_cast<std::size_t>(media.count()), size_presets().size());
    for (int i = 0; i < media.count(); ++i) {
        EXPECT_EQ(media.itemData(i).toLongLong(),
                  size_presets()[static_cast<std::size_t>(i)].bytes);
    }
    // -1 means no medium is chosen, so the size box isn't filled at startup.
    EXPECT_EQ(media.currentIndex(), -1);
}

// The recovery menu says what its numbers count, as a tooltip and in the status bar.
TEST_F(FormTest, TheRecoveryMenuSaysWhatItsNumbersCount) {
    const QString tip = QString::fromUtf8("可修复的丢失或损坏文件数");
    QMenu* menu = controls().recovery_menu;
    EXPECT_EQ(menu->menuAction()->toolTip(), tip);
    EXPECT_TRUE(menu->toolTipsVisible());
    for (QAction* item : menu->actions()) {
        EXPECT_EQ(item->statusTip(), tip);
    }
    // showStatusText sends a status-tip event to the window, and its status bar shows it. The
    // empty event below clears it again.
    menu->menuAction()->showStatusText(&window());
    EXPECT_EQ(controls().status_bar->currentMessage(), tip);
    QStatusTipEvent away{QString()};
    QApplication::sendEvent(&window(), &away);
    EXPECT_EQ(controls().status_bar->currentMessage(), QString());
}

TEST_F(FormTest, SelectingBeyondTheItemsFollowsTheListsRule) {
    struct Case {
        int index;
        int selected;
        int unit_factor;
    };
    // In-range indexes select their item. An index of 7, past the three units, selects the last
    // one (2, factor 1). Any negative index selects nothing, and the factor is then -1.
    for (const Case& c : {Case{0, 0, 1024}, Case{1, 1, 1024000}, Case{7, 2, 1}, Case{-1, -1, -1},
                          Case{-5, -1, -1}}) {
        SCOPED_TRACE(c.index);
        select_item(*controls().size_unit, c.index);
        EXPECT_EQ(controls().size_unit->currentIndex(), c.selected);
        EXPECT_EQ(selected_unit_factor(*controls().size_unit), c.unit_factor);
    }
}

TEST_F(FormTest, KeywordBoxTakesLinesAndScrolls) {
    const QPlainTextEdit& keyword = *controls().keyword;
    EXPECT_EQ(keyword.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(keyword.lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_FALSE(keyword.isReadOnly());
}

TEST_F(FormTest, StatusBarHasTwoParts) {
    EXPECT_EQ(controls().status_notice->text(), QStringLiteral("提示："));
    EXPECT_EQ(controls().status_notice->width(), 50);
    EXPECT_TRUE(controls().status_text->text().isEmpty());
    // 50 + 445 = 495, the full width of the status bar in the control table.
    EXPECT_EQ(controls().status_text->width(), 445);
}

// Every item starts unchecked, and each is enabled as listed; "-" marks a separator, whose other
// flags aren't checked.
TEST_F(FormTest, MenusHoldTheirItemsUncheckedWithOnlyRestoreDisabled) {
    struct Item {
        const char* caption;  // "-" for a separator
        bool checkable;
        bool enabled;
    };
    struct Menu {
        const char* caption;
        std::vector<Item> items;
    };
    const Menu menus[] = {
        {"设置",
         {{"总在最前", true, true},
          {"写配置文件", true, true},
          {"分割后删除文件", true, true},
          {"分割前备份文件", true, true},
          {"还原备份文件", false, false},
          {"分割文件加密", true, true},
          {"密码加密…", true, true},
          {"分割文件格式", false, true},
          {"恢复文件", false, true},
          {"检查", false, false},  // with a manifest chosen, as its button
          {"-", false, true},
          {"退出", false, true}}},
        {"任务完成后", {{"无", true, true}, {"关闭程序", true, true}, {"光机", true, true}}},
        {"关于",
         {{"关于程序作者", false, true},
          {"联系方式", false, true},
          {"-", false, true},
          {"简介", false, true}}},
    };
    const QList<QAction*> bar = window().menuBar()->actions();
    ASSERT_EQ(bar.size(), 3);
    for (int m = 0; m < 3; ++m) {
        SCOPED_TRACE(menus[m].caption);
        EXPECT_EQ(bar[m]->text(), QString::fromUtf8(menus[m].caption));
        const QList<QAction*> items = bar[m]->menu()->actions();
        // The expected count is cast to qsizetype to match the type of the QList size.
        ASSERT_EQ(items.size(), static_cast<qsizetype>(menus[m].items.size()));
        for (std::size_t i = 0; i < menus[m].items.size(); ++i) {
            const Item& expected = menus[m].items[i];
            QAction* item = items[static_cast<qsizetype>(i)];
            SCOPED_TRACE(expected.caption);
            if (std::string(expected.caption) == "-") {
                EXPECT_TRUE(item->isSeparator());
                continue;
            }
            EXPECT_EQ(item->text(), QString::fromUtf8(expected.caption));
            EXPECT_EQ(item->isCheckable(), expected.checkable);
            EXPECT_FALSE(item->isChecked());
            EXPECT_EQ(item->isEnabled(), expected.enabled);
        }
    }
}

TEST_F(FormTest, RecoveryItemOffersItsChoicesNoneChosen) {
    const QList<QAction*> items = window().controls().settings_menu->actions();
    QMenu* recovery = controls().recovery_menu;
    ASSERT_NE(recovery, nullptr);
    EXPECT_EQ(recovery, window().controls().recovery_menu);
    std::vector<std::string> captions;
    for (const QAction* choice : recovery->actions()) {
        captions.push_back(choice->text().toStdString());
        EXPECT_TRUE(choice->isCheckable());
        EXPECT_FALSE(choice->isChecked());
    }
    // The captions in menu order; "无" comes first, and the one below confirms that no recovery
    // pieces is the starting option.
    EXPECT_EQ(captions, (std::vector<std::string>{"无", "1", "2", "3", "5", "10"}));
    EXPECT_EQ(window().current_options().recovery_pieces, 0);
}

TEST_F(FormTest, WindowIsFixedWithoutMaximiseAndCarriesTheCaption) {
    EXPECT_TRUE(window().windowTitle().startsWith(QStringLiteral("Sundrel V1.0")));
    // Longer than the product name alone, so something always follows it in the title.
    EXPECT_GT(window().windowTitle().size(), QStringLiteral("Sundrel V1.0").size());
    // A minimum equal to the maximum fixes the window's size.
    EXPECT_EQ(window().minimumSize(), window().maximumSize());
    EXPECT_EQ(window().width(), 500);
    const Qt::WindowFlags flags = window().windowFlags();
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(FormTest, OuterFrameIsTheDesignedSizeOnceFramed) {
    window().show();
    run_pending_events();
    // Called after showing and running events, so the frame margins the window manager gives are
    // known.
    window().fit_outer_frame();
    EXPECT_EQ(window().frameGeometry().size(), QSize(500, 500));
    EXPECT_EQ(window().minimumSize(), window().maximumSize());
}

TEST(WindowFrame, ClientAreaIsWhatTheFrameLeaves) {
    struct Case {
        QMargins frame;
        int menu_height;
        QSize client;
    };
    // Each client size is the 500 × 500 outer frame minus the margins, with a floor. For example,
    // (1,30,1,1) gives 500-1-1 = 498 by 500-30-1 = 469. In the last case, 500-20 = 480 and 500-70
    // = 430 would be too small, so the size stays at 495 × 459.
    const Case cases[] = {
        {QMargins(), 24, QSize(500, 470)},                // no window manager
        {QMargins(2, 2, 2, 2), 24, QSize(496, 496)},      // a thin frame
        {QMargins(1, 30, 1, 1), 24, QSize(498, 469)},     // a title bar
        {QMargins(0, 37, 0, 0), 24, QSize(500, 463)},     // a tall title bar
        {QMargins(10, 60, 10, 10), 24, QSize(495, 459)},  // too thick: the controls stay
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame.top());
        EXPECT_EQ(client_size_for(c.frame, c.menu_height), c.client);
    }
}

TEST_F(FormTest, CheckTimerRunsEverySecondFromCreation) {
    // A fresh window, because the fixture's window has its check timer stopped.
    MainWindow fresh(prompter, files, desktop, SettingsFile(settings_path));
    auto* timer = fresh.findChild<QTimer*>(QStringLiteral("时钟_检索"));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 1000);
    EXPECT_TRUE(timer->isActive());
}

TEST_F(FormTest, TabStopsTakeTheFocusInTheirOrder) {
    const char* order[] = {"编辑框_文件路径",  "按钮_打开",       "编辑框_文件保存路径",
                           "按钮_保存",        "组合框_分割类型", "编辑框_分割份数",
                           "编辑框_分割大小",  "组合框_大小",     "组合框_常用大小",
                           "编辑框_分割关键词"};
    QWidget* client = window().centralWidget();
    for (const char* name : order) {
        SCOPED_TRACE(name);
        auto* widget = client->findChild<QWidget*>(QString::fromUtf8(name));
        ASSERT_NE(widget, nullptr);
        // Each listed control must take focus by Tab.
        EXPECT_TRUE(widget->focusPolicy() & Qt::TabFocus);
    }
    // Labels and the parts inside the controls take no focus of their own.
    const auto next_tab_stop = [client](QWidget* widget) {
        do {
            widget = widget->nextInFocusChain();
        } while (!((widget->focusPolicy() & Qt::TabFocus) && widget->parentWidget() == client));
        return widget;
    };
    // Each control's next tab stop must be the next name in the list, so the chain follows the
    // listed order.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        auto* widget = client->findChild<QWidget*>(QString::fromUtf8(order[i]));
        EXPECT_EQ(next_tab_stop(widget)->objectName(), QString::fromUtf8(order[i + 1]));
    }
}

// Chinese texts in the fonts of a Linux desktop: no text may be cut off.
TEST_F(FormTest, TextsFitTheirControls) {
    QWidget* client = window().centralWidget();
    for (QLabel* label : client->findChildren<QLabel*>()) {
        SCOPED_TRACE(label->objectName().toStdString());
        // Width is measured against contentsRect, which leaves out the label's frame and margins.
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()),
                  label->contentsRect().width());
        EXPECT_LE(label->fontMetrics().height(), label->contentsRect().height());
    }
    for (QPushButton* button : client->findChildren<QPushButton*>()) {
        SCOPED_TRACE(button->objectName().toStdString());
        // A button may be up to 4 pixels shorter than its size hint, and its text needs 8 pixels
        // of room across.
        EXPECT_LE(button->sizeHint().height(), button->height() + 4);
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 8, button->width());
    }
    for (QComboBox* combo : client->findChildren<QComboBox*>()) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.rect = combo->rect();
        // Items are measured against the combo's edit field, not its whole rect, because the arrow
        // takes part of the width.
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                           QStyle::SC_ComboBoxEditField, combo);
        for (int i = 0; i < combo->count(); ++i) {
            SCOPED_TRACE(combo->itemText(i).toStdString());
            EXPECT_LE(combo->fontMetrics().horizontalAdvance(combo->itemText(i)), field.width());
            // The text's height may exceed the field by at most 2 pixels.
            EXPECT_LE(combo->fontMetrics().ascent() + combo->fontMetrics().descent(),
                      field.height() + 2);
        }
    }
    for (QLineEdit* line : client->findChildren<QLineEdit*>()) {
        SCOPED_TRACE(line->objectName().toStdString());
        // A line edit needs 4 pixels beyond the font height for its frame.
        EXPECT_LE(line->fontMetrics().height() + 4, line->height());
    }
}

}  // namespace
}  // namespace sundrel::testing
