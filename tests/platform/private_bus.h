#pragma once

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace sundrel::testing {

inline bool eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 500; ++i) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// What a process has written to `path` so far; nothing while the file isn't there.
inline std::string text_of(const std::string& path) {
    return std::filesystem::exists(path) ? read_file(path) : std::string();
}

// A D-Bus daemon of our own in `dir`, for the platform's desktop calls. Anyone may own any
// name on it, and it starts no services: a name nobody owns stays unowned, so no
// notification daemon or other program of the machine is ever started by a test.
class PrivateBus {
  public:
    explicit PrivateBus(const TempDir& dir) : address_("unix:path=" + dir.file("bus")) {
        const std::string config = dir.file("bus.conf");
        write_file(config, "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                           "Configuration 1.0//EN\" "
                           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>session</type><listen>" +
                               address_ +
                               "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                               "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                               "</busconfig>\n");
        daemon_ = fork();
        if (daemon_ == 0) {
            const std::string option = "--config-file=" + config;
            execlp("dbus-daemon", "dbus-daemon", option.c_str(), "--nofork",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        ready_ = eventually([&] { return std::filesystem::exists(dir.file("bus")); });
    }
    ~PrivateBus() { stop(daemon_); }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool ready() const { return ready_; }
    const std::string& address() const { return address_; }

    static void stop(pid_t child) {
        if (child > 0) {
            kill(child, SIGTERM);
            waitpid(child, nullptr, 0);
        }
    }

  private:
    std::string address_;
    pid_t daemon_ = -1;
    bool ready_ = false;
};

}  // namespace sundrel::testing
