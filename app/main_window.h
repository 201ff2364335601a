#pragma once

#include <QMainWindow>
#include <functional>
#include <optional>
#include <string>

#include "app/settings_file.h"
#include "app/window_controls.h"
#include "engine/app_options.h"
#include "engine/desktop.h"
#include "engine/engine_context.h"
#include "engine/file_system.h"
#include "engine/prompter.h"
#include "engine/reporting_desktop.h"
#include "engine/source_backup.h"

namespace sundrel {

// The options that toggle_option flips; the after-task action is a choice of its own.
enum class OptionItem {
    always_on_top,
    write_piece_paths,
    delete_after_split,
    backup_before_split,
    encrypt_pieces
};

// The program's only window. Its controls hold the working data: the commands read the
// boxes, the selections and the menu check marks at the moment they need them.
class MainWindow : public QMainWindow, public OptionSource {
    Q_OBJECT
  public:
    MainWindow(Prompter& prompter, FileSystem& files, Desktop& desktop, SettingsFile settings);
    ~MainWindow() override;

    const WindowControls& controls() const { return controls_; }
    const SettingsFile& settings() const { return settings_; }
    Prompter& prompter() { return prompter_; }
    Desktop& desktop() { return desktop_; }
    SourceBackup& backup() { return backup_; }
    AppOptions current_options() const override;

    // The texts of the edit boxes, as UTF-8.
    std::string file_path_text() const;
    void set_file_path_text(const std::string& text);
    std::string save_path_text() const;
    std::string keyword_text() const;
    std::string status_text() const;
    void set_status_text(const std::string& text);

    // Whether a split or merge is running; meanwhile neither can start again.
    bool busy() const { return busy_; }

    // The dialogs, replaceable so that tests can answer them. The file dialog gives the
    // chosen path or nothing; the folder browser gives a folder or the empty text.
    std::function<std::optional<std::string>()> open_file_dialog;
    std::function<std::string()> browse_for_folder;
    // Run after Yes to the exit question and before the program ends.
    std::function<void()> on_exit_confirmed;

    // Handlers.
    void choose_source_file();
    void choose_save_directory();
    void take_dropped_files(const std::string& text);
    void fill_save_directory();
    void apply_split_mode();
    void toggle_option(OptionItem option);
    void select_after_task(AfterTaskAction action);
    void run_split();
    void run_merge();
    // The exit question; true when the user answered Yes (the program then ends).
    bool confirm_exit();
    // The exit question when the session ends (log-off, shut-down, and the power-off a
    // split asks for): on Yes the lock is released and the backup deleted, and true
    // is returned; the caller ends the program.
    bool agree_to_end_session();
    // The always-on-top state of the window itself.
    void set_always_on_top(bool on);
    bool always_on_top() const;
    // Gives the window's outer frame the designed size once the window manager has
    // framed it.
    void fit_outer_frame();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    // The desktop the commands see: a power-off first asks the exit question, as the
    // system asks every program before it shuts down, and every failure is told.
    class SessionDesktop : public Desktop {
      public:
        explicit SessionDesktop(MainWindow& window) : window_(window) {}
        void process_pending_events() override { window_.desktop_.process_pending_events(); }
        bool move_to_recycle_bin(const std::string& path) override {
            return window_.reporting_desktop_.move_to_recycle_bin(path);
        }
        bool explore_folder(const std::string& directory) override {
            return window_.reporting_desktop_.explore_folder(directory);
        }
        bool power_off() override;
        void end_program() override { window_.desktop_.end_program(); }

      private:
        MainWindow& window_;
    };

    void connect_controls();
    EngineContext engine_context();

    Prompter& prompter_;
    FileSystem& files_;
    Desktop& desktop_;
    ReportingDesktop reporting_desktop_{desktop_, prompter_};
    SettingsFile settings_;
    SourceBackup backup_;
    WindowControls controls_;
    bool busy_ = false;
    // The user typed or picked the save folder: it no longer follows the file.
    bool save_path_chosen_ = false;
    SessionDesktop session_desktop_{*this};
};

// The caption: the program's name and version followed by the maker's credit line.
extern const char* const window_caption;

}  // namespace sundrel
