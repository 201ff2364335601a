/*
 * Runs the program from start to the event loop. run_window_program makes the window, and start_up
 * restores settings and may merge a manifest argument and end the process. Otherwise the window
 * position is saved, the window is shown, a second instance is refused, session end is hooked to
 * the exit question and the event loop is entered. The refusal comes only after the window has
 * shown and events have run.
 */
#include "app/start_up.h"

#include <QApplication>
#include <QSessionManager>

#include "app/info_panel.h"
#include "app/main_window.h"
#include "app/merge_progress_dialog.h"
#include "app/window_settings.h"
#include "engine/base/engine_context.h"
#include "engine/commands/merge_command.h"
#include "engine/manifest/naming.h"
#include "engine/manifest/piece_manifest.h"
#include "foundation/path_parts.h"
#include "foundation/text_ops.h"

namespace sundrel {

std::optional<std::string> manifest_argument(const std::vector<std::string>& arguments,
                                             const std::string& start_directory) {
    // Exactly one argument counts, compared case-insensitively; two arguments give nullopt even
    // when the first is a manifest.
    if (arguments.size() != 1 ||
        ascii_lower(extension_of(arguments.front())) != manifest_extension) {
        return std::nullopt;
    }
    const std::string& path = arguments.front();
    // A leading / means the path is absolute, and it is kept as given.
    if (!path.empty() && path.front() == '/') {
        return path;
    }
    return ensure_trailing_backslash(start_directory) + path;
}

bool start_up(MainWindow& window, const std::vector<std::string>& arguments,
              const std::string& start_directory, const std::function<void()>& register_file_type) {
    if (register_file_type) {
        register_file_type();
    }
    load_settings(window);
    window.controls().file_info->set_point_size(10);
    // Files dropped on the window are taken from its creation on.

    const std::optional<std::string> manifest = manifest_argument(arguments, start_directory);
    if (!manifest) {
        return false;
    }
    // The merge gets only the window, so the manifest goes into its file path box first.
    window.set_file_path_text(*manifest);
    merge_with_progress_dialog(window);
    // With WindowDesktop this exits at once; the true return covers a desktop whose end_program
    // returns.
    window.desktop().end_program();
    return true;
}

bool check_single_instance(const std::function<bool()>& acquire, Prompter& prompter,
                           Desktop& desktop) {
    if (acquire()) {
        return true;
    }
    prompter.inform("程序已经运行,请不要重复运行。", caption_notice, MessageIcon::information);
    desktop.end_program();
    return false;
}

int run_window_program(ProgramParts& parts) {
    MainWindow window(parts.prompter, parts.files, parts.desktop,
                      SettingsFile(parts.settings_path));
    window.on_exit_confirmed = parts.release_single_instance;
    if (start_up(window, parts.arguments, parts.start_directory, parts.register_file_type)) {
        return 0;
    }
    save_window_position(window);
    window.show();
    // The refusal of a second instance comes after its window has shown itself.
    QCoreApplication::processEvents();
    if (!check_single_instance(parts.acquire_single_instance, parts.prompter, parts.desktop)) {
        return 0;
    }
#if QT_CONFIG(sessionmanager)
    // Logging off or shutting down asks the same question as closing the window.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager& manager) {
                         // Without interaction nothing is asked. release hands control back to the
                         // session manager whether or not the logout was cancelled.
                         if (manager.allowsInteraction()) {
                             if (!window.confirm_exit()) {
                                 manager.cancel();
                             }
                             manager.release();
                         }
                     });
#endif
    return QApplication::exec();
}

}  // namespace sundrel
