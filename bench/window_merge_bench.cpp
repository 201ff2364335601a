// The window's merge, without a screen: the same window and worker thread the program
// uses, on the offscreen platform, for timing against sundrel-cli's merge of the same
// pieces. Usage: window_merge_bench MANIFEST. Prints the seconds from the press of
// Merge to the merge's end (the program's own start-up left out) on standard output.
// Every question is answered Yes; the messages go to standard error. Exit status 0
// when the merge ran to its end.
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <string>

#include "app/main_window.h"
#include "app/settings_file.h"
#include "platform/linux_file_system.h"

namespace {

class AnswerYes : public sundrel::Prompter {
  public:
    void inform(const std::string& text, const std::string&, sundrel::MessageIcon) override {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    bool ask(const std::string& text, const std::string&, sundrel::MessageIcon,
             sundrel::QuestionId) override {
        std::fprintf(stderr, "%s [y]\n", text.c_str());
        return true;
    }
};

// A merge asks nothing of the desktop.
class NoDesktop : public sundrel::Desktop {
  public:
    bool move_to_recycle_bin(const std::string&) override { return false; }
    bool explore_folder(const std::string&) override { return true; }
    bool power_off() override { return true; }
    void end_program() override {}
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_merge_bench MANIFEST\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    const QTemporaryDir settings;  // the user's own settings stay untouched
    AnswerYes prompter;
    sundrel::LinuxFileSystem files;
    NoDesktop desktop;
    sundrel::MainWindow window(prompter, files, desktop,
                               sundrel::SettingsFile(settings.filePath("tirn.icx").toStdString()));
    window.notify = nullptr;
    window.show();

    sundrel::CommandOutcome outcome = sundrel::CommandOutcome::stopped;
    QObject::connect(&window, &sundrel::MainWindow::command_finished,
                     [&outcome](sundrel::CommandOutcome ended) { outcome = ended; });
    QElapsedTimer clock;
    clock.start();
    window.set_file_path_text(argv[1]);
    window.run_merge();
    window.wait_for_command();
    std::printf("%.2f\n", static_cast<double>(clock.elapsed()) / 1000.0);
    return outcome == sundrel::CommandOutcome::completed ? 0 : 1;
}
