#include "app/command_runner.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <chrono>
#include <exception>
#include <memory>

namespace sundrel {

CommandRunner::CommandRunner(Prompter& prompter, FileSystem& files, Desktop& desktop,
                             const OptionSource& options, SourceBackup& backup, QObject* parent)
    : QObject(parent),
      prompter_(*this, prompter),
      desktop_(*this, desktop),
      options_(options),
      files_(files),
      backup_(backup) {}

CommandRunner::~CommandRunner() {
    if (!running()) {
        return;
    }
    // Whoever listens may be half gone by now: the end is not signalled.
    blockSignals(true);
    cancel();
    while (!worker_done_.load()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker_.join();
}

bool CommandRunner::start(CommandJob job) {
    if (running()) {
        return false;
    }
    // A fresh flag: a cancel of the previous command must not stop this one.
    cancel_ = std::make_unique<CancelToken>();
    relay_.made({});
    worker_done_ = false;
    worker_ = std::thread([this, job = std::move(job)] {
        const EngineContext context{prompter_, files_,  desktop_,     options_,
                                    backup_,   &relay_, cancel_.get()};
        CommandOutcome outcome = CommandOutcome::stopped;
        try {
            outcome = job(context);
        } catch (const std::exception&) {
            // Nothing the command could report: it simply did not run to its end.
        }
        QMetaObject::invokeMethod(
            this, [this, outcome] { end_command(outcome); }, Qt::QueuedConnection);
        worker_done_ = true;
    });
    return true;
}

void CommandRunner::wait() {
    if (!running()) {
        return;
    }
    QEventLoop loop;
    connect(this, &CommandRunner::finished, &loop, &QEventLoop::quit);
    loop.exec();
}

void CommandRunner::Relay::report(const ProgressReport& progress) {
    std::lock_guard lock(mutex_);
    latest_ = progress;
    if (waiting_) {
        return;  // the call already on its way shows this one
    }
    waiting_ = true;
    QMetaObject::invokeMethod(
        &runner_, [runner = &runner_] { runner->deliver_progress(); }, Qt::QueuedConnection);
}

void CommandRunner::Relay::made(const std::string& path) {
    std::lock_guard lock(mutex_);
    made_ = path;
}

std::string CommandRunner::Relay::made_path() {
    std::lock_guard lock(mutex_);
    return made_;
}

bool CommandRunner::Relay::take(ProgressReport& progress) {
    std::lock_guard lock(mutex_);
    if (!waiting_) {
        return false;
    }
    waiting_ = false;
    progress = latest_;
    return true;
}

void CommandRunner::deliver_progress() {
    ProgressReport progress;
    if (relay_.take(progress)) {
        emit progressed(progress);
    }
}

void CommandRunner::end_command(CommandOutcome outcome) {
    worker_.join();
    // The last report goes before the end, whatever the order the calls came in.
    deliver_progress();
    emit finished(outcome);
}

}  // namespace sundrel
