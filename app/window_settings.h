#pragma once

#include "engine/base/app_options.h"

class QAction;

namespace sundrel {

class MainWindow;

// The settings of the window, stored the moment they change and read once at start.

// Puts every stored setting back into the window (position, options, after-task
// action, recovery pieces, split mode, size unit), then stores the split mode as
// applied.
void load_settings(MainWindow& window);

// An option item's check mark, under the item's caption.
void save_option(MainWindow& window, const QAction& item);
void save_after_task(MainWindow& window, AfterTaskAction action);
void save_recovery_pieces(MainWindow& window);
// 名称_1.扩展名 or 名称.扩展名.001 (the two check items of that menu are saved by
// save_option).
void save_piece_format(MainWindow& window);
void save_split_mode(MainWindow& window);
void save_size_unit(MainWindow& window);
// The Open dialog always opens on its first filter, so this stores 0.
void save_filter_index(MainWindow& window);
void save_window_position(MainWindow& window);

}  // namespace sundrel
