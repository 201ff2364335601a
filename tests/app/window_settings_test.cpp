// The settings of the window: defaults, stored values read back, and the writes of the
// option menus, the split mode, the unit and the window position.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "app/screen_placement.h"
#include "app/settings_file.h"
#include "app/window_frame.h"
#include "app/window_settings.h"
#include "foundation/gbk_text.h"
#include "tests/app/window_fixture.h"

namespace sundrel::testing {
namespace {

// Each test stores values through the fixture's settings file, rebuilds the window with
// make_window, calls load_settings, then checks the menu check marks, combo indexes, window
// position and what went back to disk. load_with bundles those three steps in that order, so the
// values are on disk before a fresh window loads them. Other tests drive the window through
// toggle_option, select_after_task or triggered actions, then read the stored text back with
// setting or settings_text, so both the in-window state and the write are checked. The last test
// covers how default_settings_path is derived from XDG_CONFIG_HOME and HOME.
class SettingsTest : public WindowTest {
  protected:
    // Stores the values, then builds the window anew and loads them.
    void load_with(
        std::initializer_list<std::tuple<const char*, const char*, const char*>> values) {
        for (const auto& [section, key, value] : values) {
            store_setting(section, key, value);
        }
        // The window is rebuilt after storing, so marks set by an earlier case in the same test
        // can't carry over into this load.
        make_window();
        load_settings(window());
    }

    // Only the three after-task actions are read, in the order none, close, power off. Tests
    // compare the result to a one-element vector, which also proves that exactly one of them is
    // checked.
    std::vector<std::string> checked_after_task_items() const {
        std::vector<std::string> checked;
        for (QAction* item :
             {controls().after_none, controls().after_close, controls().after_power_off}) {
            if (item->isChecked()) {
                checked.push_back(item->text().toStdString());
            }
        }
        return checked;
    }
};

// Starting from the fixture's state, load_settings must leave every control at its default and the
// window where it was built.
TEST_F(SettingsTest, WithoutAFileTheDefaultsApplyAndOnlyTheSplitModeIsWritten) {
    const QPoint designed = window().pos();
    load_settings(window());
    const WindowControls& c = controls();
    EXPECT_FALSE(c.always_on_top->isChecked());
    EXPECT_TRUE(c.write_piece_paths->isChecked());
    EXPECT_TRUE(c.delete_after_split->isChecked());
    EXPECT_TRUE(c.backup_before_split->isChecked());
    EXPECT_FALSE(c.encrypt_pieces->isChecked());
    EXPECT_EQ(checked_after_task_items(), std::vector<std::string>{"无"});
    EXPECT_EQ(c.split_mode->currentIndex(), 0);
    // Split mode 0 enables the count field only; the size and keyword fields stay disabled.
    EXPECT_TRUE(c.split_count->isEnabled());
    EXPECT_FALSE(c.split_size->isEnabled());
    EXPECT_FALSE(c.keyword->isEnabled());
    EXPECT_EQ(c.size_unit->currentIndex(), 0);
    EXPECT_EQ(window().pos(), designed);
    EXPECT_FALSE(window().always_on_top());
    // The split mode is written back on load even though nothing was stored. The written text is
    // that one key under [分割], with CRLF line ends.
    EXPECT_EQ(settings_text(), "[分割]\r\n类型=0\r\n");
}

TEST_F(SettingsTest, OnlyTheExactTrueTextTurnsAnOptionOn) {
    struct Case {
        const char* key;
        const char* value;
        bool checked;
    };
    // An option is checked only by a value that trims to 真, bare or in double quotes. TRUE, 1, 是,
    // 真真 and 假 leave it unchecked. An empty value counts as present, so 写配置文件 turns off even
    // though its default is on.
    const Case cases[] = {
        {"写配置文件", "", false},  // the default applies only to a missing key
        {"写配置文件", "假", false},       {"分割文件加密", "TRUE", false},
        {"分割文件加密", "1", false},      {"分割文件加密", "是", false},
        {"分割文件加密", "真", true},      {"分割文件加密", "  真  ", true},
        {"分割后删除文件", "真真", false}, {"分割前备份文件", "\"真\"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        load_with({{"设置", c.key, c.value}});
        // Each option's QAction is found by an object name equal to its settings key.
        auto* item = window().findChild<QAction*>(QString::fromUtf8(c.key));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->isChecked(), c.checked);
    }
}

TEST_F(SettingsTest, AfterTaskActionIsOneOfThreeByTruncation) {
    struct Case {
        const char* value;
        const char* checked;
    };
    // The stored number is truncated toward zero: 1.9 becomes 1 and picks 关闭程序. 2, 5 and -1 all
    // pick 光机, while text or an empty value reads as 0 and picks 无.
    for (const Case& c :
         {Case{"0", "无"}, Case{"1", "关闭程序"}, Case{"2", "光机"}, Case{"5", "光机"},
          Case{"-1", "光机"}, Case{"abc", "无"}, Case{"1.9", "关闭程序"}, Case{"", "无"}}) {
        SCOPED_TRACE(c.value);
        load_with({{"设置", "任务选中", c.value}});
        EXPECT_EQ(checked_after_task_items(), std::vector<std::string>{c.checked});
    }
}

TEST_F(SettingsTest, StoredSplitModeIsSelectedAppliedAndWrittenBack) {
    struct Case {
        const char* value;
        int selected;
        bool keyword_enabled;
        const char* written;
    };
    // The index is capped at 2, so 7 selects 2 and writes 2, and 2.7 truncates to 2. abc reads as
    // 0. -5 leaves no selection (-1) and writes -1. The keyword field is enabled both for mode 2
    // and when nothing is selected.
    for (const Case& c :
         {Case{"1", 1, false, "1"}, Case{"7", 2, true, "2"}, Case{"-5", -1, true, "-1"},
          Case{"abc", 0, false, "0"}, Case{"2.7", 2, true, "2"}}) {
        SCOPED_TRACE(c.value);
        load_with({{"分割", "类型", c.value}});
        EXPECT_EQ(controls().split_mode->currentIndex(), c.selected);
        EXPECT_EQ(controls().keyword->isEnabled(), c.keyword_enabled);
        EXPECT_EQ(setting("分割", "类型"), c.written);
    }
}

TEST_F(SettingsTest, StoredUnitIsSelectedWithoutAWrite) {
    struct Case {
        const char* value;
        int selected;
    };
    // The unit maps like the split mode: 5 selects 2, -1 selects nothing and abc selects 0.
    // Nothing is written back, so the stored text, even abc, is read back unchanged.
    for (const Case& c :
         {Case{"1", 1}, Case{"5", 2}, Case{"-1", -1}, Case{"abc", 0}, Case{"0", 0}}) {
        SCOPED_TRACE(c.value);
        load_with({{"分割", "大小", c.value}});
        EXPECT_EQ(controls().size_unit->currentIndex(), c.selected);
        EXPECT_EQ(setting("分割", "大小"), c.value);
    }
}

TEST_F(SettingsTest, StoredPositionMovesTheWindowOnlyWhenBothEdgesArePositive) {
    struct Case {
        const char* left;
        const char* top;
        bool moved;
    };
    // The window moves only when left and top both read as positive numbers. Zero on either edge,
    // text, -32000 on both, or a missing left key all keep the designed position.
    for (const Case& c :
         {Case{"10", "20", true}, Case{"0", "300", false}, Case{"300", "0", false},
          Case{"abc", "20", false}, Case{"-32000", "-32000", false}, Case{nullptr, "20", false}}) {
        SCOPED_TRACE(std::string(c.left ? c.left : "(missing)") + "," + c.top);
        // The file is removed first, so a left key stored by an earlier case can't survive into
        // the missing-key case.
        std::filesystem::remove(settings_path);
        if (c.left != nullptr) {
            store_setting("窗口", "左边", c.left);
        }
        store_setting("窗口", "顶边", c.top);
        make_window();
        // Taken after make_window but before loading, this is the position an unmoved window
        // keeps.
        const QPoint designed = window().pos();
        load_settings(window());
        EXPECT_EQ(window().pos(), c.moved ? QPoint(10, 20) : designed);
    }
}

// A monitor unplugged since: the window comes back onto a screen, wholly.
TEST_F(SettingsTest, AStoredPositionOffEveryScreenIsMovedOntoOne) {
    // The stored point is far outside the screens. The test requires the whole outer frame,
    // outer_width by outer_height, to lie inside one available screen area, not merely to overlap
    // it.
    store_setting("窗口", "左边", "30000");
    store_setting("窗口", "顶边", "20000");
    make_window();
    load_settings(window());
    const QRect frame(window().pos(), QSize(outer_width, outer_height));
    const QList<QRect> screens = available_screen_areas();
    ASSERT_FALSE(screens.isEmpty());
    EXPECT_TRUE(std::any_of(screens.begin(), screens.end(),
                            [&frame](const QRect& area) { return area.contains(frame); }))
        << frame.x() << "," << frame.y();
}

TEST_F(SettingsTest, StoredAlwaysOnTopKeepsTheWindowAbove) {
    // A stored 真 under 总在最前 both checks the item and sets the window's own always-on-top state
    // during load.
    load_with({{"设置", "总在最前", "真"}});
    EXPECT_TRUE(controls().always_on_top->isChecked());
    EXPECT_TRUE(window().always_on_top());
}

TEST_F(SettingsTest, TogglingAnOptionFlipsItsMarkAndStoresIt) {
    load_settings(window());
    struct Case {
        OptionItem option;
        QAction* item;
    };
    const Case cases[] = {
        {OptionItem::always_on_top, controls().always_on_top},
        {OptionItem::write_piece_paths, controls().write_piece_paths},
        {OptionItem::delete_after_split, controls().delete_after_split},
        {OptionItem::backup_before_split, controls().backup_before_split},
        {OptionItem::encrypt_pieces, controls().encrypt_pieces},
    };
    // Each option is toggled twice from its loaded default. The first toggle stores the opposite
    // of the starting mark as 真 or 假 under [设置], keyed by the item's caption; the second restores
    // the mark and stores the original value. This way both directions are written.
    for (const Case& c : cases) {
        const std::string key = c.item->text().toStdString();
        SCOPED_TRACE(key);
        const bool before = c.item->isChecked();
        window().toggle_option(c.option);
        EXPECT_EQ(c.item->isChecked(), !before);
        EXPECT_EQ(setting("设置", key.c_str()), before ? "假" : "真");
        window().toggle_option(c.option);
        EXPECT_EQ(c.item->isChecked(), before);
        EXPECT_EQ(setting("设置", key.c_str()), before ? "真" : "假");
    }
}

// On a shown, active window the toggle must change Qt::WindowStaysOnTopHint on the native handle
// at once. The window must also stay visible, since changing a shown Qt widget's window flags can
// hide it.
TEST_F(SettingsTest, AlwaysOnTopReachesTheShownWindowAtOnce) {
    show_active();
    window().toggle_option(OptionItem::always_on_top);
    EXPECT_TRUE(window().always_on_top());
    ASSERT_NE(window().windowHandle(), nullptr);
    EXPECT_TRUE(window().windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window().isVisible());
    window().toggle_option(OptionItem::always_on_top);
    EXPECT_FALSE(window().always_on_top());
    EXPECT_FALSE(window().windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window().isVisible());
}

TEST_F(SettingsTest, ChoosingAnAfterTaskActionLeavesOneMarkAndStoresIt) {
    load_settings(window());
    struct Case {
        AfterTaskAction action;
        const char* checked;
        const char* stored;
    };
    // close_program is chosen twice, so re-choosing the current action is covered. The stored
    // values are 0, 1 and 2 for none, close and power off.
    for (const Case& c :
         {Case{AfterTaskAction::close_program, "关闭程序", "1"},
          Case{AfterTaskAction::close_program, "关闭程序", "1"},
          Case{AfterTaskAction::power_off, "光机", "2"}, Case{AfterTaskAction::none, "无", "0"}}) {
        SCOPED_TRACE(c.checked);
        // The file is removed before each choice, so the value read back is the one this choice
        // wrote.
        std::filesystem::remove(settings_path);
        window().select_after_task(c.action);
        EXPECT_EQ(checked_after_task_items(), std::vector<std::string>{c.checked});
        EXPECT_EQ(setting("设置", "任务选中"), c.stored);
        EXPECT_EQ(window().current_options().after_task, c.action);
    }
}

// Unlike the after-task helper, this reads every action in the recovery menu, so a second checked
// item anywhere in that menu shows up.
std::vector<std::string> checked_recovery_items(const WindowControls& c) {
    std::vector<std::string> checked;
    for (const QAction* item : c.recovery_menu->actions()) {
        if (item->isChecked()) {
            checked.push_back(item->text().toStdString());
        }
    }
    return checked;
}

TEST_F(SettingsTest, StoredRecoveryPiecesChooseOneOfTheChoices) {
    struct Case {
        const char* stored;  // nullptr: no key
        int count;
        const char* checked;
    };
    // 0, 2 and 10 select their own items, and 5.7 truncates to 5. 4, -1, abc and 255 fall back to
    // 无 with a count of 0, and so does a missing key.
    const Case cases[] = {
        {nullptr, 0, "无"}, {"0", 0, "无"},  {"2", 2, "2"},    {"10", 10, "10"}, {"5.7", 5, "5"},
        {"4", 0, "无"},     {"-1", 0, "无"}, {"abc", 0, "无"}, {"255", 0, "无"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored == nullptr ? "(none)" : c.stored);
        std::filesystem::remove(settings_path);
        if (c.stored == nullptr) {
            // Nothing is stored, since the file was just removed, so this loads with the key
            // absent.
            load_with({});
        } else {
            load_with({{"设置", "恢复文件", c.stored}});
        }
        EXPECT_EQ(checked_recovery_items(controls()), std::vector<std::string>{c.checked});
        EXPECT_EQ(window().current_options().recovery_pieces, c.count);
    }
}

TEST_F(SettingsTest, ChoosingRecoveryPiecesLeavesOneMarkAndIsRemembered) {
    load_settings(window());
    // 10 is triggered twice to cover choosing the item that is already checked. 0 is reached
    // through the item captioned 无.
    for (const int count : {3, 10, 10, 0, 1, 5}) {
        SCOPED_TRACE(count);
        const QString caption = count == 0 ? QString::fromUtf8("无") : QString::number(count);
        // Recovery items are found by the object name 恢复文件_ followed by their caption.
        QAction* item = window().findChild<QAction*>(QString::fromUtf8("恢复文件_") + caption);
        ASSERT_NE(item, nullptr);
        item->trigger();
        EXPECT_EQ(checked_recovery_items(controls()),
                  std::vector<std::string>{caption.toStdString()});
        // The count is stored as a plain integer, 0 for 无.
        EXPECT_EQ(setting("设置", "恢复文件"), std::to_string(count));
        EXPECT_EQ(window().current_options().recovery_pieces, count);
    }
    // A new window takes the last choice back.
    make_window();
    load_settings(window());
    EXPECT_EQ(checked_recovery_items(controls()), std::vector<std::string>{"5"});
    EXPECT_EQ(window().current_options().recovery_pieces, 5);
}

TEST_F(SettingsTest, PieceFormatChoicesAreRememberedAndReadByCommands) {
    load_settings(window());
    const PieceFormatMenu& menu = controls().piece_format;
    // underscore and numbered exclude each other: triggering numbered unchecks underscore and
    // stores 1 under 分割文件格式. sums and join scripts are separate toggles stored as 真 or 假.
    EXPECT_TRUE(menu.underscore->isChecked());
    EXPECT_FALSE(window().current_options().numbered_pieces);
    EXPECT_FALSE(window().current_options().write_sums);
    EXPECT_FALSE(window().current_options().write_join_scripts);
    menu.numbered->trigger();
    menu.sums->trigger();
    menu.join_scripts->trigger();
    EXPECT_FALSE(menu.underscore->isChecked());
    EXPECT_EQ(setting("设置", "分割文件格式"), "1");
    EXPECT_EQ(setting("设置", "附带校验文件"), "真");
    EXPECT_EQ(setting("设置", "附带合并脚本"), "真");
    AppOptions options = window().current_options();
    EXPECT_TRUE(options.numbered_pieces);
    EXPECT_TRUE(options.write_sums);
    EXPECT_TRUE(options.write_join_scripts);
    // A new window takes the choices back; turning one off is remembered too.
    make_window();
    load_settings(window());
    EXPECT_TRUE(controls().piece_format.numbered->isChecked());
    EXPECT_TRUE(controls().piece_format.join_scripts->isChecked());
    controls().piece_format.join_scripts->trigger();
    controls().piece_format.underscore->trigger();
    EXPECT_EQ(setting("设置", "附带合并脚本"), "假");
    EXPECT_EQ(setting("设置", "分割文件格式"), "0");
    options = window().current_options();
    EXPECT_FALSE(options.numbered_pieces);
    EXPECT_TRUE(options.write_sums);
    EXPECT_FALSE(options.write_join_scripts);
}

// current_options reads the check marks at call time, so a toggle shows in the next call without a
// reload.
TEST_F(SettingsTest, CommandsReadTheCheckMarksAsTheyStand) {
    load_settings(window());
    AppOptions options = window().current_options();
    EXPECT_FALSE(options.always_on_top);
    EXPECT_TRUE(options.write_piece_paths);
    EXPECT_TRUE(options.delete_after_split);
    EXPECT_TRUE(options.backup_before_split);
    EXPECT_FALSE(options.encrypt_pieces);
    EXPECT_EQ(options.after_task, AfterTaskAction::none);
    window().toggle_option(OptionItem::encrypt_pieces);
    window().toggle_option(OptionItem::write_piece_paths);
    options = window().current_options();
    EXPECT_TRUE(options.encrypt_pieces);
    EXPECT_FALSE(options.write_piece_paths);
}

TEST_F(SettingsTest, WindowPositionIsStoredLeftThenTop) {
    // save_window_position writes left before top under [窗口]. No other section exists here, so the
    // file holds only that section.
    window().move(123, 45);
    save_window_position(window());
    EXPECT_EQ(settings_text(), "[窗口]\r\n左边=123\r\n顶边=45\r\n");
}

TEST_F(SettingsTest, MovingTheShownWindowStoresItsPosition) {
    // No explicit save is called: moving the shown window writes the position. The pending events
    // are run after show and again after move, so the move is delivered before the file is read.
    window().show();
    run_pending_events();
    window().move(77, 66);
    run_pending_events();
    EXPECT_EQ(setting("窗口", "左边"), "77");
    EXPECT_EQ(setting("窗口", "顶边"), "66");
}

TEST_F(SettingsTest, TheFileIsGbkOnDiskAndInAPrivateFolder) {
    // The raw bytes are compared with the gbk form of the text, so the file on disk is GBK, not
    // UTF-8.
    window().toggle_option(OptionItem::encrypt_pieces);
    const std::string raw = read_file(settings_path);
    EXPECT_EQ(raw, gbk("[设置]\r\n分割文件加密=真\r\n"));
    // The config folder must be owner-only rwx and the file owner-only read and write.
    EXPECT_EQ(std::filesystem::status(temp.file("config")).permissions(),
              std::filesystem::perms::owner_all);
    EXPECT_EQ(std::filesystem::status(settings_path).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(SettingsTest, AnUnwritableFileLeavesTheChoicesInTheWindow) {
    // A plain file sits where the settings folder would be, so every write fails. The choices must
    // still take effect in the window, and no settings file may appear.
    write_file(temp.file("blocked"), "a file where the folder would be");
    settings_path = temp.file("blocked/tirn.icx");
    make_window();
    load_settings(window());
    window().toggle_option(OptionItem::always_on_top);
    window().select_after_task(AfterTaskAction::power_off);
    EXPECT_TRUE(controls().always_on_top->isChecked());
    EXPECT_TRUE(controls().after_power_off->isChecked());
    EXPECT_FALSE(std::filesystem::exists(settings_path));
}

TEST(DefaultSettingsPath, FollowsXdgConfigHome) {
    // The caller's XDG_CONFIG_HOME is saved here and set back at the end, so later tests run in
    // the same environment.
    const std::string saved_config = std::getenv("XDG_CONFIG_HOME");
    const std::string home = std::getenv("HOME");
    struct Case {
        const char* config;
        std::string expected;
    };
    // The path is XDG_CONFIG_HOME/sundrel/tirn.icx, with a trailing slash dropped. An empty or
    // relative value falls back to HOME/.config.
    const Case cases[] = {
        {"/somewhere/config", "/somewhere/config/sundrel/tirn.icx"},
        {"/somewhere/config/", "/somewhere/config/sundrel/tirn.icx"},
        {"", home + "/.config/sundrel/tirn.icx"},
        {"relative/config", home + "/.config/sundrel/tirn.icx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        setenv("XDG_CONFIG_HOME", c.config, 1);
        EXPECT_EQ(default_settings_path(), c.expected);
    }
    // Unsetting the variable covers the missing case separately from the empty one.
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(default_settings_path(), home + "/.config/sundrel/tirn.icx");
    setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1);
}

}  // namespace
}  // namespace sundrel::testing
