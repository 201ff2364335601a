#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/command_runner.h"
#include "app/settings_file.h"
#include "app/window_controls.h"
#include "engine/base/app_options.h"
#include "engine/base/desktop.h"
#include "engine/base/engine_context.h"
#include "engine/base/file_system.h"
#include "engine/base/prompter.h"
#include "engine/base/reporting_desktop.h"
#include "engine/commands/source_backup.h"
#include "engine/commands/verify_command.h"

class QDialog;
class QPushButton;
class QShortcut;

namespace sundrel {

class CommandProgressView;

// The commands, each started by its own button; a repair starts from a check's report
// and shares the check's button.
enum class CommandKind { split, merge, check, repair };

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
    // The check marks as they stand; safe to call from the command's worker thread.
    AppOptions current_options() const override;

    // The texts of the edit boxes, as UTF-8.
    std::string file_path_text() const;
    void set_file_path_text(const std::string& text);
    std::string save_path_text() const;
    // The file operations the window's commands and checks go through.
    FileSystem& files() { return files_; }
    std::string keyword_text() const;
    std::string status_text() const;
    // The input check's status text. While a command runs the status text tells its
    // progress, and for a moment after a cancel that it was cancelled: this then does
    // nothing.
    void set_status_text(const std::string& text);

    // Whether a split or merge is running; meanwhile neither can start again.
    bool busy() const { return running_command_.has_value(); }
    std::optional<CommandKind> running_command() const { return running_command_; }
    // Starts `job` on a worker thread as the command of `kind`'s button, which reads
    // "取消" until the command ends; the other button stays disabled. False, and nothing
    // starts, while a command runs. run_split and run_merge start theirs through here.
    bool start_command(CommandKind kind, CommandJob job);
    // Stops the running command at its next block: its button, or Esc.
    void cancel_command();
    // Returns once no command runs; the window's events run meanwhile.
    void wait_for_command();
    CommandRunner& runner() { return *runner_; }

    // The dialogs, replaceable so that tests can answer them. The file dialog gives the
    // chosen path or nothing; the folder browser gives a folder or the empty text.
    std::function<std::optional<std::string>()> open_file_dialog;
    std::function<std::string()> browse_for_folder;
    // Run after Yes to the exit question and before the program ends.
    std::function<void()> on_exit_confirmed;
    // Tells the desktop, with the file's name and the box's text, that a command which
    // has run at least `long_command` opens a box while no window of the program is
    // active: its result, or a question it waits on. Once per command.
    std::function<void(const std::string& summary, const std::string& body)> notify;
    std::chrono::milliseconds long_command{10000};

    // Handlers.
    void choose_source_file();
    void choose_save_directory();
    void take_dropped_files(const std::string& text);
    void fill_save_directory();
    void apply_split_mode();
    // Puts the chosen medium's size, in bytes, into the size boxes.
    void apply_size_preset();
    void toggle_option(OptionItem option);
    void select_after_task(AfterTaskAction action);
    void run_split();
    void run_merge();
    // Checks the chosen manifest's set, or the set of a piece without one, on the worker;
    // the report opens in a CheckDialog, whose 修复 starts run_repair.
    void run_check();
    void run_repair();
    // The dialog of the last check, while it is open.
    QPointer<QDialog> check_dialog() const { return check_dialog_; }
    // The exit question; true when the user answered Yes (the program then ends). While
    // a command runs it first asks whether to cancel it, and on Yes waits for its end.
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

  signals:
    void command_finished(sundrel::CommandOutcome outcome);
    // The running command is about to open a box: a question, or a message (its last).
    void command_box_opening(bool question);

  protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    // The desktop the commands see: a power-off first asks the exit question, as the
    // system asks every program before it shuts down, and every failure is told.
    class SessionDesktop : public Desktop {
      public:
        explicit SessionDesktop(MainWindow& window) : window_(window) {}
        bool move_to_recycle_bin(const std::string& path) override {
            return window_.reporting_desktop_->move_to_recycle_bin(path);
        }
        bool explore_folder(const std::string& directory) override {
            return window_.reporting_desktop_->explore_folder(directory);
        }
        bool power_off() override;
        void end_program() override { window_.desktop_.end_program(); }

      private:
        MainWindow& window_;
    };

    void connect_controls();
    // The boxes and choices of a command's input, with what a change of each sets off.
    void connect_input_boxes();
    // The command buttons and keys, and the running command's reports.
    void connect_commands();
    // The check marks of the option menus: saved and taken over as soon as they change.
    void connect_option_menus();
    // The menu items that act at once: restoring the backup, quitting, the about boxes.
    void connect_menu_commands();
    // Files dropped on the window or its boxes.
    void watch_file_drops();
    void press_command_button(CommandKind kind);
    QPushButton* button_of(CommandKind kind) const;
    void show_check_report();
    void end_command(CommandOutcome outcome);
    // The command's work is done: the window shows its end while its closing question
    // is still open.
    void show_finished(const ProgressReport& progress);
    void tell_desktop_if_away(const std::string& box_text);
    void show_restore_item();
    // Takes the check marks into the options the commands read.
    void take_options();

    Prompter& prompter_;
    FileSystem& files_;
    Desktop& desktop_;
    SettingsFile settings_;
    SourceBackup backup_;
    WindowControls controls_;
    // The user typed or picked the save folder: it no longer follows the file.
    bool save_path_chosen_ = false;
    SessionDesktop session_desktop_{*this};
    std::unique_ptr<CommandRunner> runner_;
    std::unique_ptr<ReportingDesktop> reporting_desktop_;  // tells through runner_'s boxes
    std::unique_ptr<CommandProgressView> progress_view_;
    QShortcut* cancel_key_ = nullptr;
    std::optional<CommandKind> running_command_;
    // Written by the check on the worker, read here once it has ended.
    std::shared_ptr<SetReport> check_report_;
    QPointer<QDialog> check_dialog_;
    std::string command_file_;
    QElapsedTimer command_clock_;
    QElapsedTimer cancelled_clock_;  // valid from a cancel until the next command
    bool told_desktop_ = false;
    bool finished_ = false;     // the running command reported its work done
    bool status_held_ = false;  // the status tells a command's end until the file changes
    QPointer<QWidget> focus_after_command_;
    bool leaving_ = false;          // the exit waits for a cancelled command
    bool restore_allowed_ = false;  // the backup's own view of its restore item
    mutable std::mutex options_mutex_;
    AppOptions options_;  // the check marks, as of their last change
};

// The caption: the program's name and version followed by the maker's credit line.
extern const char* const window_caption;

}  // namespace sundrel
