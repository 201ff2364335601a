/*
 * Restores the main window's stored settings at start and writes each one back the moment it
 * changes. load_settings reads the window, options and split sections of the window's SettingsFile
 * through two local helpers. It turns stored numbers into a position, checked menu items or
 * combo-box indexes, and calls apply_split_mode only after the split mode is selected. Each save_
 * function writes one key at once. Option check marks are keyed by the item's visible caption, so
 * load_check_mark and save_option must keep agreeing on that caption.
 */
#include "app/window_settings.h"

#include <QAction>
#include <QComboBox>

#include "app/main_window.h"
#include "app/recovery_menu.h"
#include "app/screen_placement.h"
#include "app/settings_keys.h"
#include "app/window_frame.h"
#include "foundation/number_text.h"
#include "foundation/truth_text.h"

namespace sundrel {

namespace {

// Passes default_value to read as the fallback text, then turns the text into a real with
// text_to_number and that into an int with real_to_int. Every number the window restores goes
// through this one path.
int stored_number(const SettingsFile& settings, const char* section, const char* key,
                  const char* default_value = "") {
    return real_to_int(text_to_number(settings.read(section, key, default_value)));
}

// The key is the item's caption, the same key save_option writes under, so renaming a menu item
// leaves its stored mark unread. text_is_true alone decides whether the mark is set.
void load_check_mark(const SettingsFile& settings, QAction& item, const char* default_value) {
    const std::string value =
        settings.read(settings_keys::options_section, item.text().toStdString(), default_value);
    item.setChecked(text_is_true(value));
}

}  // namespace

void load_settings(MainWindow& window) {
    const SettingsFile& settings = window.settings();
    const WindowControls& c = window.controls();

    const int left = stored_number(settings, settings_keys::window_section, settings_keys::left);
    const int top = stored_number(settings, settings_keys::window_section, settings_keys::top);
    // Either coordinate below 1 leaves the window where it starts: a stored corner of left 0, top
    // 300 is not restored.
    if (top >= 1 && left >= 1) {
        // A position kept from a screen that is gone (a monitor unplugged) would leave
        // the window out of reach.
        window.move(place_on_screens(QPoint(left, top), QSize(outer_width, outer_height),
                                     available_screen_areas()));
    }

    load_check_mark(settings, *c.always_on_top, "假");
    // Checking the item does not pin the window by itself; set_always_on_top does that, and only
    // the checked case calls it here.
    if (c.always_on_top->isChecked()) {
        window.set_always_on_top(true);
    }
    load_check_mark(settings, *c.write_piece_paths, "真");
    load_check_mark(settings, *c.delete_after_split, "真");
    load_check_mark(settings, *c.backup_before_split, "真");
    load_check_mark(settings, *c.encrypt_pieces, "假");

    const int action =
        stored_number(settings, settings_keys::options_section, settings_keys::after_task, "0");
    // A stored 0 selects after_none and 1 selects after_close; any other number, such as 2 or -5,
    // selects after_power_off.
    QAction* chosen = action == 0 ? c.after_none : action == 1 ? c.after_close : c.after_power_off;
    chosen->setChecked(true);

    // Only a stored 1 selects numbered names, one of the two texts save_piece_format writes; every
    // other value falls back to the underscore form.
    const bool numbered = stored_number(settings, settings_keys::options_section,
                                        settings_keys::piece_format, "0") == 1;
    (numbered ? c.piece_format.numbered : c.piece_format.underscore)->setChecked(true);
    load_check_mark(settings, *c.piece_format.sums, "假");
    load_check_mark(settings, *c.piece_format.join_scripts, "假");

    choose_recovery_count(*c.recovery_menu, stored_number(settings, settings_keys::options_section,
                                                          settings_keys::recovery_pieces, "0"));

    select_item(*c.split_mode, stored_number(settings, settings_keys::split_section,
                                             settings_keys::split_mode, "0"));
    // Runs after the mode index is set, so the window acts on the restored mode and not the one it
    // started with, and before the size unit is restored.
    window.apply_split_mode();

    select_item(*c.size_unit, stored_number(settings, settings_keys::split_section,
                                            settings_keys::size_unit, "0"));
}

void save_option(MainWindow& window, const QAction& item) {
    // Writes the check mark under the item's caption, the key load_check_mark reads it back by.
    window.settings().write(settings_keys::options_section, item.text().toStdString(),
                            bool_text(item.isChecked()));
}

void save_after_task(MainWindow& window, AfterTaskAction action) {
    // Stores the enum's integer value. load_settings maps it back through the 0 / 1 /
    // anything-else choice above.
    window.settings().write(settings_keys::options_section, settings_keys::after_task,
                            number_text(static_cast<int>(action)));
}

void save_recovery_pieces(MainWindow& window) {
    // Stores whatever count the recovery menu currently shows, the value choose_recovery_count
    // gets back at the next start.
    window.settings().write(settings_keys::options_section, settings_keys::recovery_pieces,
                            number_text(chosen_recovery_count(*window.controls().recovery_menu)));
}

void save_piece_format(MainWindow& window) {
    // Writes the literal text 1 or 0, the two values load_settings tests for.
    window.settings().write(
        settings_keys::options_section, settings_keys::piece_format,
        window.controls().piece_format.numbered->isChecked() ? "1" : "0");
}

void save_split_mode(MainWindow& window) {
    window.settings().write(settings_keys::split_section, settings_keys::split_mode,
                            number_text(window.controls().split_mode->currentIndex()));
}

void save_size_unit(MainWindow& window) {
    window.settings().write(settings_keys::split_section, settings_keys::size_unit,
                            number_text(window.controls().size_unit->currentIndex()));
}

void save_filter_index(MainWindow& window) {
    // Writes 0 whatever filter was last chosen.
    window.settings().write(settings_keys::options_section, settings_keys::filter_index,
                            number_text(0));
}

void save_window_position(MainWindow& window) {
    // pos() is the frame's corner. load_settings brings it back only when both coordinates are at
    // least 1, so a window left at x 0 returns to its default place.
    const QPoint corner = window.pos();
    window.settings().write(settings_keys::window_section, settings_keys::left,
                            number_text(corner.x()));
    window.settings().write(settings_keys::window_section, settings_keys::top,
                            number_text(corner.y()));
}

}  // namespace sundrel
