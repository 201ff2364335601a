/*
 * Lets code running on a worker thread use the window's prompter and desktop. Each Bridged method
 * wraps the call to its target in a lambda and hands it to run_on_thread_of. That function runs
 * the lambda at once on the owner's thread, or otherwise queues it there with a blocking
 * connection. Results come back through locals the lambda captures by reference, and those locals
 * stay alive because the caller is blocked until the lambda has run.
 */
#include "app/window_thread_bridge.h"

#include <QMetaObject>
#include <QThread>

namespace sundrel {

void run_on_thread_of(QObject& owner, const std::function<void()>& work) {
    if (QThread::currentThread() == owner.thread()) {
        work();
        return;
    }
    // Should the owner go before the call runs, Qt drops the call and releases the
    // waiting thread: the answer is then the default one.
    QMetaObject::invokeMethod(
        &owner, [&work] { work(); }, Qt::BlockingQueuedConnection);
}

void BridgedPrompter::inform(const std::string& text, const std::string& caption,
                             MessageIcon icon) {
    run_on_thread_of(owner_, [&] {
        // before_box is optional, and an empty function is skipped. The bool is false for a
        // message and true for a question.
        if (before_box) {
            before_box(text, false);
        }
        target_.inform(text, caption, icon);
    });
}

void BridgedPrompter::inform_failure(const std::string& text, const std::string& caption,
                                     MessageIcon icon, const std::string& reason) {
    run_on_thread_of(owner_, [&] {
        if (before_box) {
            before_box(text, false);
        }
        target_.inform_failure(text, caption, icon, reason);
    });
}

bool BridgedPrompter::ask(const std::string& text, const std::string& caption, MessageIcon icon,
                          QuestionId id) {
    bool yes = false;
    run_on_thread_of(owner_, [&] {
        if (before_box) {
            before_box(text, true);
        }
        yes = target_.ask(text, caption, icon, id);
    });
    return yes;
}

SecretBytes BridgedPrompter::ask_password(PasswordAsk kind) {
    SecretBytes password;
    // password is filled on the window's thread and returned once the worker is released.
    run_on_thread_of(owner_, [&] { password = target_.ask_password(kind); });
    return password;
}

bool BridgedDesktop::move_to_recycle_bin(const std::string& path) {
    bool moved = false;
    run_on_thread_of(owner_, [&] { moved = target_.move_to_recycle_bin(path); });
    return moved;
}

bool BridgedDesktop::explore_folder(const std::string& directory) {
    bool opened = false;
    run_on_thread_of(owner_, [&] { opened = target_.explore_folder(directory); });
    return opened;
}

bool BridgedDesktop::power_off() {
    bool accepted = false;
    run_on_thread_of(owner_, [&] { accepted = target_.power_off(); });
    return accepted;
}

void BridgedDesktop::end_program() {
    run_on_thread_of(owner_, [&] { target_.end_program(); });
}

}  // namespace sundrel
