#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/about_boxes.h"
#include "app/check_dialog.h"
#include "app/command_progress_view.h"
#include "app/file_dialogs.h"
#include "app/file_drop.h"
#include "app/input_check.h"
#include "app/recovery_menu.h"
#include "app/window_frame.h"
#include "app/window_settings.h"
#include "engine/base/engine_context.h"
#include "engine/base/messages.h"
#include "engine/commands/foreign_join.h"
#include "engine/commands/foreign_verify.h"
#include "engine/commands/merge_command.h"
#include "engine/commands/repair_command.h"
#include "engine/commands/split_command.h"
#include "foundation/path_parts.h"
#include "platform/linux_desktop.h"

namespace sundrel {

const char* const window_caption = "Sundrel V1.0 —— Zembrak 作品";

namespace {

QString qt_text(const std::string& text) {
    return QString::fromStdString(text);
}

constexpr const char* split_caption = "分割";
constexpr const char* merge_caption = "合并";
constexpr const char* check_caption = "检查";
constexpr const char* cancel_caption = "取消";
// How long the status text keeps saying that a command was cancelled.
constexpr qint64 cancelled_text_ms = 3000;

}  // namespace

MainWindow::MainWindow(Prompter& prompter, FileSystem& files, Desktop& desktop,
                       SettingsFile settings)
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                               Qt::WindowCloseButtonHint),
      prompter_(prompter),
      files_(files),
      desktop_(desktop),
      settings_(std::move(settings)),
      backup_(files, prompter),
      controls_(build_window_controls(*this)) {
    setObjectName(QStringLiteral("主窗口"));
    setWindowTitle(QString::fromUtf8(window_caption));
    setFixedSize(client_size_for(QMargins(), menuBar()->sizeHint().height()));
    if (const QScreen* screen = this->screen()) {
        // Centred as a whole window: the frame is not known before it is shown.
        const QRect area = screen->availableGeometry();
        move(area.left() + (area.width() - outer_width) / 2,
             area.top() + (area.height() - outer_height) / 2);
    }

    open_file_dialog = [this] {
        return run_open_dialog(this, dialog_start_folder(file_path_text()));
    };
    browse_for_folder = [this] {
        return run_folder_browser(this, dialog_start_folder(save_path_text()));
    };
    notify = send_desktop_notification;
    // A split makes its backup on the worker thread; the menu item belongs to this one.
    backup_.on_restore_enabled = [this](bool enabled) {
        QMetaObject::invokeMethod(this, [this, enabled] {
            restore_allowed_ = enabled;
            show_restore_item();
        });
    };
    runner_ = std::make_unique<CommandRunner>(prompter_, files_, session_desktop_, *this, backup_);
    runner_->prompter().before_box = [this](const std::string& text, bool question) {
        emit command_box_opening(question);
        tell_desktop_if_away(text);
    };
    // Failures of the desktop are told through the command's boxes, like its own.
    reporting_desktop_ = std::make_unique<ReportingDesktop>(desktop_, runner_->prompter());
    progress_view_ =
        std::make_unique<CommandProgressView>(*this, *controls_.status_bar, *controls_.status_text);
    cancel_key_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    cancel_key_->setEnabled(false);
    connect_controls();
    controls_.check_timer->start();
}

MainWindow::~MainWindow() {
    // The command's end is still shown while every control is there.
    runner_->cancel();
    runner_->wait();
}

void MainWindow::connect_controls() {
    connect_input_boxes();
    connect_commands();
    connect_option_menus();
    connect_menu_commands();
    watch_file_drops();
}

void MainWindow::connect_input_boxes() {
    const WindowControls& c = controls_;
    connect(c.file_path, &QLineEdit::textChanged, this, [this] {
        status_held_ = false;
        fill_save_directory();
    });
    // Only the user's own typing counts; an emptied box follows the file again.
    connect(c.save_path, &QLineEdit::textEdited, this,
            [this](const QString& text) { save_path_chosen_ = !text.isEmpty(); });
    connect(c.open_button, &QPushButton::clicked, this, [this] { choose_source_file(); });
    connect(c.save_button, &QPushButton::clicked, this, [this] { choose_save_directory(); });
    connect(c.split_mode, &QComboBox::activated, this, [this] { apply_split_mode(); });
    connect(c.size_unit, &QComboBox::activated, this, [this] {
        save_size_unit(*this);
        controls_.size_preset->setCurrentIndex(-1);
    });
    connect(c.size_preset, &QComboBox::activated, this, [this] { apply_size_preset(); });
    // The end of a command is told until the user turns to the next one.
    for (QLineEdit* box : {c.save_path, c.split_count, c.split_size}) {
        connect(box, &QLineEdit::textEdited, this, [this] { status_held_ = false; });
    }
    connect(c.keyword, &QPlainTextEdit::textChanged, this, [this] { status_held_ = false; });
    connect(c.split_mode, &QComboBox::activated, this, [this] { status_held_ = false; });
    connect(c.split_size, &QLineEdit::textEdited, this,
            [this] { controls_.size_preset->setCurrentIndex(-1); });
}

void MainWindow::connect_commands() {
    const WindowControls& c = controls_;
    connect(c.split_button, &QPushButton::clicked, this,
            [this] { press_command_button(CommandKind::split); });
    connect(c.merge_button, &QPushButton::clicked, this,
            [this] { press_command_button(CommandKind::merge); });
    connect(c.check_button, &QPushButton::clicked, this,
            [this] { press_command_button(CommandKind::check); });
    connect(c.check, &QAction::triggered, this, [this] {
        if (!busy() && controls_.check_button->isEnabled()) {
            run_check();
        }
    });
    connect(cancel_key_, &QShortcut::activated, this, [this] { cancel_command(); });
    connect(runner_.get(), &CommandRunner::progressed, this,
            [this](const ProgressReport& progress) {
                if (progress.step == ProgressStep::finished) {
                    show_finished(progress);
                } else if (!finished_) {
                    progress_view_->show(progress);
                }
            });
    connect(runner_.get(), &CommandRunner::finished, this,
            [this](CommandOutcome outcome) { end_command(outcome); });
    connect(c.check_timer, &QTimer::timeout, this, [this] { input_check(*this); });
}

void MainWindow::connect_option_menus() {
    const WindowControls& c = controls_;
    // A chosen item has already flipped its own check mark when this runs.
    const std::pair<QAction*, OptionItem> options[] = {
        {c.always_on_top, OptionItem::always_on_top},
        {c.write_piece_paths, OptionItem::write_piece_paths},
        {c.delete_after_split, OptionItem::delete_after_split},
        {c.backup_before_split, OptionItem::backup_before_split},
        {c.encrypt_pieces, OptionItem::encrypt_pieces},
    };
    for (const auto& [item, option] : options) {
        connect(item, &QAction::triggered, this, [this, item = item, option = option] {
            if (option == OptionItem::always_on_top) {
                set_always_on_top(item->isChecked());
            }
            save_option(*this, *item);
        });
    }
    const std::pair<QAction*, AfterTaskAction> actions[] = {
        {c.after_none, AfterTaskAction::none},
        {c.after_close, AfterTaskAction::close_program},
        {c.after_power_off, AfterTaskAction::power_off},
    };
    for (const auto& [item, action] : actions) {
        connect(item, &QAction::triggered, this, [this, item = item, action = action] {
            item->setChecked(true);
            save_after_task(*this, action);
        });
    }
    for (QAction* item : c.recovery_menu->actions()) {
        connect(item, &QAction::triggered, this, [this] { save_recovery_pieces(*this); });
        connect(item, &QAction::toggled, this, [this] { take_options(); });
    }
    for (QAction* item : {c.piece_format.underscore, c.piece_format.numbered}) {
        connect(item, &QAction::triggered, this, [this] { save_piece_format(*this); });
    }
    for (QAction* item : {c.piece_format.sums, c.piece_format.join_scripts}) {
        connect(item, &QAction::triggered, this, [this, item] { save_option(*this, *item); });
    }
    // A command reads the options once a piece, on its own thread: each change of a
    // check mark is taken over at once, so no read has to wait for this thread.
    for (QAction* item :
         {c.always_on_top, c.write_piece_paths, c.delete_after_split, c.backup_before_split,
          c.encrypt_pieces, c.after_none, c.after_close, c.after_power_off, c.piece_format.numbered,
          c.piece_format.sums, c.piece_format.join_scripts}) {
        connect(item, &QAction::toggled, this, [this] { take_options(); });
    }
    take_options();
}

void MainWindow::connect_menu_commands() {
    const WindowControls& c = controls_;
    connect(c.restore_backup, &QAction::triggered, this, [this] { backup_.restore_backup(); });
    connect(c.quit, &QAction::triggered, this, [this] { confirm_exit(); });
    connect(c.about_author, &QAction::triggered, this,
            [this] { show_about_author(prompter_, windowTitle().toStdString()); });
    connect(c.contact, &QAction::triggered, this, [this] { show_contact(prompter_); });
    connect(c.introduction, &QAction::triggered, this, [this] { show_introduction(prompter_); });
}

void MainWindow::watch_file_drops() {
    const WindowControls& c = controls_;
    auto* drops =
        new FileDropFilter(this, [this](const std::string& text) { take_dropped_files(text); });
    drops->watch(this);
    drops->watch(c.file_path);
    drops->watch(c.save_path);
    drops->watch(c.split_count);
    drops->watch(c.split_size);
    drops->watch(c.keyword->viewport());
}

AppOptions MainWindow::current_options() const {
    std::lock_guard lock(options_mutex_);
    return options_;
}

void MainWindow::take_options() {
    const WindowControls& c = controls_;
    AppOptions options;
    options.always_on_top = c.always_on_top->isChecked();
    options.write_piece_paths = c.write_piece_paths->isChecked();
    options.delete_after_split = c.delete_after_split->isChecked();
    options.backup_before_split = c.backup_before_split->isChecked();
    options.encrypt_pieces = c.encrypt_pieces->isChecked();
    options.recovery_pieces = chosen_recovery_count(*c.recovery_menu);
    options.numbered_pieces = c.piece_format.numbered->isChecked();
    options.write_sums = c.piece_format.sums->isChecked();
    options.write_join_scripts = c.piece_format.join_scripts->isChecked();
    if (c.after_close->isChecked()) {
        options.after_task = AfterTaskAction::close_program;
    } else if (c.after_power_off->isChecked()) {
        options.after_task = AfterTaskAction::power_off;
    } else {
        options.after_task = AfterTaskAction::none;
    }
    std::lock_guard lock(options_mutex_);
    options_ = options;
}

std::string MainWindow::file_path_text() const {
    return controls_.file_path->text().toStdString();
}

void MainWindow::set_file_path_text(const std::string& text) {
    controls_.file_path->setText(qt_text(text));
}

std::string MainWindow::save_path_text() const {
    return controls_.save_path->text().toStdString();
}

std::string MainWindow::keyword_text() const {
    return controls_.keyword->toPlainText().toStdString();
}

std::string MainWindow::status_text() const {
    return controls_.status_text->text().toStdString();
}

void MainWindow::set_status_text(const std::string& text) {
    if (busy() || status_held_ ||
        (cancelled_clock_.isValid() && !cancelled_clock_.hasExpired(cancelled_text_ms))) {
        return;
    }
    controls_.status_text->setText(qt_text(text));
}

void MainWindow::choose_source_file() {
    const std::optional<std::string> chosen = open_file_dialog();
    if (!chosen) {
        return;
    }
    set_file_path_text(*chosen);
    save_filter_index(*this);
}

void MainWindow::choose_save_directory() {
    const std::string folder = browse_for_folder();
    if (folder.empty()) {
        return;
    }
    controls_.save_path->setText(qt_text(ensure_trailing_backslash(folder)));
    save_path_chosen_ = true;
}

void MainWindow::take_dropped_files(const std::string& text) {
    set_file_path_text(text);
}

void MainWindow::fill_save_directory() {
    // The save box follows the file's folder until the user types a folder or picks
    // one, and takes only a folder that exists: a path typed key by key passes through
    // folders such as "/" that are not yet the one meant.
    if (save_path_chosen_) {
        return;
    }
    const std::string folder = directory_of(file_path_text());
    std::error_code error;
    if (folder.empty() || folder == save_path_text() ||
        !std::filesystem::is_directory(folder, error)) {
        return;
    }
    controls_.save_path->setText(qt_text(folder));
}

void MainWindow::apply_split_mode() {
    const WindowControls& c = controls_;
    const int mode = c.split_mode->currentIndex();
    if (mode == 0) {
        c.split_count->setEnabled(true);
        c.split_size->setEnabled(false);
        c.size_unit->setEnabled(false);
        c.size_preset->setEnabled(false);
        c.keyword->setEnabled(false);
    } else if (mode == 1) {
        c.split_count->setEnabled(false);
        c.split_size->setEnabled(true);
        c.size_unit->setEnabled(true);
        c.size_preset->setEnabled(true);
        c.keyword->setEnabled(false);
    } else {
        c.split_count->setEnabled(false);
        c.split_size->setEnabled(false);
        c.size_unit->setEnabled(false);
        c.size_preset->setEnabled(false);
        c.keyword->setEnabled(true);
    }
    // The label is greyed with its box, and only then.
    c.label7->setEnabled(c.keyword->isEnabled());
    save_split_mode(*this);
}

void MainWindow::apply_size_preset() {
    const WindowControls& c = controls_;
    if (c.size_preset->currentIndex() < 0) {
        return;
    }
    c.split_size->setText(QString::number(c.size_preset->currentData().toLongLong()));
    c.size_unit->setCurrentIndex(c.size_unit->findData(unit_byte));
    save_size_unit(*this);
}

void MainWindow::toggle_option(OptionItem option) {
    const WindowControls& c = controls_;
    QAction* item = option == OptionItem::always_on_top         ? c.always_on_top
                    : option == OptionItem::write_piece_paths   ? c.write_piece_paths
                    : option == OptionItem::delete_after_split  ? c.delete_after_split
                    : option == OptionItem::backup_before_split ? c.backup_before_split
                                                                : c.encrypt_pieces;
    item->trigger();
}

void MainWindow::select_after_task(AfterTaskAction action) {
    const WindowControls& c = controls_;
    QAction* item = action == AfterTaskAction::none            ? c.after_none
                    : action == AfterTaskAction::close_program ? c.after_close
                                                               : c.after_power_off;
    item->trigger();
}

bool MainWindow::SessionDesktop::power_off() {
    if (!window_.agree_to_end_session()) {
        return true;  // No refuses the shut-down; nothing failed
    }
    // The user has agreed to end the program: it ends also when the power-off fails,
    // after the box that says so.
    const bool accepted = window_.reporting_desktop_->power_off();
    window_.desktop_.end_program();
    return accepted;
}

void MainWindow::run_split() {
    if (busy()) {
        return;
    }
    const WindowControls& c = controls_;
    // The boxes show the numbers the split works with, whatever happens next; an empty
    // box stays empty rather than showing 0.
    for (QLineEdit* box : {c.split_count, c.split_size}) {
        const std::string shown = normalise_number_text(box->text().toStdString());
        box->setText(shown == "0" ? QString() : qt_text(shown));
    }
    // A typed folder without its closing "/" is that folder all the same: the pieces
    // go into it, not beside it under glued names.
    std::string save_directory = save_path_text();
    std::error_code error;
    if (!save_directory.empty() && save_directory.back() != '/' &&
        std::filesystem::is_directory(save_directory, error)) {
        save_directory = ensure_trailing_backslash(save_directory);
        c.save_path->setText(qt_text(save_directory));
    }
    SplitRequest request;
    request.source_path = file_path_text();
    request.save_directory = save_directory;
    request.mode = split_mode_at(c.split_mode->currentIndex());
    request.count_text = c.split_count->text().toStdString();
    request.size_text = c.split_size->text().toStdString();
    request.unit_factor = selected_unit_factor(*c.size_unit);
    request.keyword = keyword_text();
    request.with_password = c.password_encryption->isChecked();
    start_command(CommandKind::split,
                  [request](const EngineContext& context) { return split_file(request, context); });
}

void MainWindow::run_merge() {
    start_command(CommandKind::merge, [manifest = file_path_text()](const EngineContext& context) {
        // Any piece of a set without a manifest joins too; whether its pieces go is asked.
        if (is_foreign_piece(context.files, manifest)) {
            return join_foreign_set({manifest, {}, PieceDisposal::ask}, context);
        }
        return merge_from_manifest(manifest, context);
    });
}

void MainWindow::run_check() {
    auto report = std::make_shared<SetReport>();
    check_report_ = report;
    start_command(CommandKind::check, [manifest = file_path_text(),
                                       report](const EngineContext& context) {
        // Any piece of a set without a manifest is checked against the check files beside
        // it; a password set asks for its password, to check the whole file.
        *report = is_foreign_piece(context.files, manifest)
                      ? verify_foreign_set(manifest, context)
                      : verify_manifest(manifest, context, true);
        switch (report->ending) {
            case SetReport::Ending::cancelled:
                return CommandOutcome::cancelled;
            case SetReport::Ending::refused:
                context.prompter.inform(report->refusal, caption_notice, MessageIcon::information);
                return CommandOutcome::stopped;
            default:
                return CommandOutcome::completed;
        }
    });
}

void MainWindow::run_repair() {
    start_command(CommandKind::repair, [manifest = file_path_text()](const EngineContext& context) {
        const RepairReport report = repair_manifest(manifest, context);
        switch (report.ending) {
            case RepairReport::Ending::intact:
                context.prompter.inform(
                    "修复完成：重写了 " + std::to_string(report.repaired.size()) + " 个文件。",
                    caption_notice, MessageIcon::information);
                return CommandOutcome::completed;
            case RepairReport::Ending::cancelled:
                return CommandOutcome::cancelled;
            case RepairReport::Ending::refused:
            case RepairReport::Ending::failed:
                break;
        }
        context.prompter.inform_failure(report.refusal, caption_notice, MessageIcon::information,
                                        report.reason);
        return CommandOutcome::stopped;
    });
}

QPushButton* MainWindow::button_of(CommandKind kind) const {
    switch (kind) {
        case CommandKind::split:
            return controls_.split_button;
        case CommandKind::merge:
            return controls_.merge_button;
        case CommandKind::check:
        case CommandKind::repair:
            break;
    }
    return controls_.check_button;
}

void MainWindow::show_check_report() {
    const std::shared_ptr<SetReport> report = std::move(check_report_);
    if (!report) {
        return;
    }
    auto* dialog = new CheckDialog(*report, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &CheckDialog::repair_requested, this, [this] {
        if (!busy()) {
            run_repair();
        }
    });
    check_dialog_ = dialog;
    dialog->open();
}

bool MainWindow::start_command(CommandKind kind, CommandJob job) {
    if (busy() || !runner_->start(std::move(job))) {
        return false;
    }
    running_command_ = kind;
    finished_ = false;
    status_held_ = false;
    command_file_ = file_path_text();
    command_clock_.start();
    cancelled_clock_.invalidate();
    told_desktop_ = false;
    const WindowControls& c = controls_;
    QPushButton* own = button_of(kind);
    for (QPushButton* other : {c.split_button, c.merge_button, c.check_button}) {
        if (other != own) {
            other->setEnabled(false);
        }
    }
    c.check->setEnabled(false);
    own->setText(QString::fromUtf8(cancel_caption));
    own->setEnabled(true);
    cancel_key_->setEnabled(true);
    // The backup may be the split's own file right now.
    show_restore_item();
    const char* doing = kind == CommandKind::split   ? "正在分割…"
                        : kind == CommandKind::merge ? "正在合并…"
                        : kind == CommandKind::check ? "正在检查…"
                                                     : "正在修复…";
    progress_view_->begin(QString::fromUtf8(doing));
    return true;
}

void MainWindow::press_command_button(CommandKind kind) {
    if (finished_) {
        return;  // done: only its closing boxes are left
    }
    if (!busy()) {
        kind == CommandKind::split   ? run_split()
        : kind == CommandKind::merge ? run_merge()
                                     : run_check();
    } else if (button_of(*running_command_) == button_of(kind)) {
        cancel_command();
    }
}

void MainWindow::cancel_command() {
    if (!busy()) {
        return;
    }
    runner_->cancel();
    // Pressed once is enough: the command stops at its next block. The focus waits on
    // the window meanwhile instead of moving on to the file box.
    QPushButton* own = button_of(*running_command_);
    if (own->hasFocus()) {
        focus_after_command_ = own;
        centralWidget()->setFocus(Qt::OtherFocusReason);
    }
    own->setEnabled(false);
}

void MainWindow::show_finished(const ProgressReport& progress) {
    if (!busy() || finished_) {
        return;
    }
    finished_ = true;
    const bool split = running_command_ == CommandKind::split;
    const WindowControls& c = controls_;
    c.split_button->setText(QString::fromUtf8(split_caption));
    c.merge_button->setText(QString::fromUtf8(merge_caption));
    c.check_button->setText(QString::fromUtf8(check_caption));
    cancel_key_->setEnabled(false);
    // The bar reaches the whole before it goes, within this one event: nothing of it is
    // drawn, the title never shows 100%.
    progress_view_->show(progress);
    progress_view_->end();
    // The manifest is ready to merge; a merge's file is there to use. Either may stand
    // where the split's source was, which may be in the trash by now.
    if (const std::string made = runner_->made_path(); !made.empty()) {
        // The save box keeps the folder the split used.
        const bool chosen = save_path_chosen_;
        save_path_chosen_ = true;
        set_file_path_text(made);
        save_path_chosen_ = chosen;
    }
    c.status_text->setText(split ? QString::fromUtf8("分割完成：%1 个文件").arg(progress.pieces)
                                 : QString::fromUtf8("合并完成"));
    status_held_ = true;
}

void MainWindow::wait_for_command() {
    runner_->wait();
}

void MainWindow::end_command(CommandOutcome outcome) {
    const bool checked = running_command_ == CommandKind::check;
    running_command_.reset();
    finished_ = false;
    const WindowControls& c = controls_;
    c.split_button->setText(QString::fromUtf8(split_caption));
    c.merge_button->setText(QString::fromUtf8(merge_caption));
    c.check_button->setText(QString::fromUtf8(check_caption));
    cancel_key_->setEnabled(false);
    progress_view_->end();
    show_restore_item();
    if (outcome == CommandOutcome::cancelled) {
        c.status_text->setText(QString::fromUtf8(messages::cancelled));
        cancelled_clock_.start();
    }
    // The buttons and, unless the end is still being told, the status text.
    input_check(*this);
    if (focus_after_command_ && focus_after_command_->isEnabled()) {
        focus_after_command_->setFocus(Qt::OtherFocusReason);
    }
    focus_after_command_.clear();
    if (checked && outcome == CommandOutcome::completed) {
        show_check_report();
    }
    check_report_.reset();
    emit command_finished(outcome);
}

void MainWindow::tell_desktop_if_away(const std::string& box_text) {
    if (told_desktop_ || !notify || QApplication::activeWindow() != nullptr ||
        !command_clock_.isValid() || command_clock_.elapsed() < long_command.count()) {
        return;
    }
    told_desktop_ = true;
    if (finished_) {
        // The closing question is for the window; the desktop hears what was done, to
        // which file: the one split, or the one a merge made.
        const bool split = running_command_ == CommandKind::split;
        const std::string made = runner_->made_path();
        notify(split ? "分割完成" : "合并完成",
               file_name_of(split || made.empty() ? command_file_ : made));
        return;
    }
    // Box texts carry CR LF line breaks; a notification wants LF.
    notify(file_name_of(command_file_),
           qt_text(box_text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toStdString());
}

void MainWindow::show_restore_item() {
    controls_.restore_backup->setEnabled(restore_allowed_ && !busy());
}

bool MainWindow::confirm_exit() {
    if (leaving_) {
        return false;  // already waiting for the cancelled command
    }
    if (busy()) {
        if (!prompter_.ask(messages::cancel_before_exit, "询问：", MessageIcon::question,
                           QuestionId::confirm)) {
            return false;
        }
        leaving_ = true;
        cancel_command();
        wait_for_command();
        leaving_ = false;
    }
    if (!agree_to_end_session()) {
        return false;
    }
    desktop_.end_program();
    return true;
}

bool MainWindow::agree_to_end_session() {
    if (!prompter_.ask("是否退出程序？", "询问：", MessageIcon::question, QuestionId::confirm)) {
        return false;
    }
    if (on_exit_confirmed) {
        on_exit_confirmed();
    }
    backup_.delete_backup();
    return true;
}

void MainWindow::set_always_on_top(bool on) {
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    if (QWindow* handle = windowHandle()) {
        // Setting the widget's flags would hide the window and create it anew; the
        // window system takes the new state on the existing window.
        overrideWindowFlags(flags);
        handle->setFlags(flags);
    } else {
        setWindowFlags(flags);
    }
}

bool MainWindow::always_on_top() const {
    return windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void MainWindow::fit_outer_frame() {
    const QRect inner = geometry();
    const QRect outer = frameGeometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    const QSize client = client_size_for(frame, menuBar()->sizeHint().height());
    if (size() != client) {
        setFixedSize(client);
    }
}

bool MainWindow::event(QEvent* event) {
    if (event->type() == QEvent::StatusTip) {
        // The status bar is one of the client's controls, not the main window's own:
        // a menu item's status tip covers its parts while the item is hovered.
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        if (tip.isEmpty()) {
            controls_.status_bar->clearMessage();
        } else {
            controls_.status_bar->showMessage(tip);
        }
        return true;
    }
    return QMainWindow::event(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The window never closes by itself: the program either goes on or ends.
    event->ignore();
    confirm_exit();
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    save_window_position(*this);
    fit_outer_frame();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The window manager frames the window after it is shown.
    QTimer::singleShot(0, this, [this] { fit_outer_frame(); });
}

}  // namespace sundrel
