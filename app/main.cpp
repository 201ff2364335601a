// The window program: the concrete desktop, files and message boxes handed to the
// window, and the launch from the program's folder.
#include <QApplication>
#include <QDir>

#include "app/app_icon.h"
#include "app/app_look.h"
#include "app/qt_translations.h"
#include "app/settings_file.h"
#include "app/start_up.h"
#include "app/window_desktop.h"
#include "app/window_prompter.h"
#include "engine/manifest/naming.h"
#include "engine/manifest/piece_manifest.h"
#include "platform/installed_registration.h"
#include "platform/linux_file_system.h"
#include "platform/single_instance_lock.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Relative paths are taken from where the program was started; typed ones from the
    // program's folder, as the working directory becomes that folder.
    const std::string start_directory = QDir::currentPath().toStdString();
    const std::string program_path = QCoreApplication::applicationFilePath().toStdString();
    QDir::setCurrent(QCoreApplication::applicationDirPath());

    sundrel::apply_app_look();
    QApplication::setWindowIcon(sundrel::program_icon());
    const auto qt_texts = sundrel::install_qt_translations(QLocale::system());

    sundrel::WindowPrompter prompter;
    sundrel::LinuxFileSystem files;
    sundrel::WindowDesktop desktop;
    sundrel::SingleInstanceLock lock;

    std::vector<std::string> arguments;
    const QStringList all = QCoreApplication::arguments();
    for (qsizetype i = 1; i < all.size(); ++i) {
        arguments.push_back(all[i].toStdString());
    }

    sundrel::ProgramParts parts{
        prompter,
        files,
        desktop,
        sundrel::default_settings_path(),
        arguments,
        start_directory,
        [&program_path] {  // The word is the manifest extension without its full stop.
            sundrel::refresh_file_type_registration(
                std::string(sundrel::manifest_extension.substr(1)), program_path);
        },
        [&lock] { return lock.acquire("myappname"); },
        [&lock] { lock.release(); },
    };
    return sundrel::run_window_program(parts);
}
