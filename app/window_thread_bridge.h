#pragma once

#include <QObject>
#include <functional>
#include <string>

#include "engine/base/desktop.h"
#include "engine/base/prompter.h"

namespace sundrel {

// Runs `work` on the thread `owner` lives on and waits for it: at once when called
// there, else from that thread's event loop while the calling thread blocks.
void run_on_thread_of(QObject& owner, const std::function<void()>& work);

// The window's services as a command on a worker thread sees them. Boxes and windows
// belong to the window's thread: every call runs there while the worker waits.
class BridgedPrompter : public Prompter {
  public:
    BridgedPrompter(QObject& owner, Prompter& target) : owner_(owner), target_(target) {}
    void inform(const std::string& text, const std::string& caption, MessageIcon icon) override;
    void inform_failure(const std::string& text, const std::string& caption, MessageIcon icon,
                        const std::string& reason) override;
    bool ask(const std::string& text, const std::string& caption, MessageIcon icon,
             QuestionId id) override;
    SecretBytes ask_password(PasswordAsk kind) override;

    // Runs on the window's thread just before each box opens.
    std::function<void(const std::string& text, bool question)> before_box;

  private:
    QObject& owner_;
    Prompter& target_;
};

class BridgedDesktop : public Desktop {
  public:
    BridgedDesktop(QObject& owner, Desktop& target) : owner_(owner), target_(target) {}
    // The window's thread runs its own events while the command works.
    bool move_to_recycle_bin(const std::string& path) override;
    bool explore_folder(const std::string& directory) override;
    bool power_off() override;
    void end_program() override;

  private:
    QObject& owner_;
    Desktop& target_;
};

}  // namespace sundrel
