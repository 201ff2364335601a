// The notification at the end of a long command, on a private session bus watched by
// dbus-monitor. Each send runs in a child process, whose environment names the bus.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/linux_desktop.h"
#include "tests/platform/private_bus.h"
#include "tests/support/temp_dir.h"

namespace sundrel {
namespace {

using testing::eventually;
using testing::PrivateBus;
using testing::TempDir;
using testing::text_of;

bool tool_exists(const char* name) {
    const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

pid_t spawn(const std::vector<std::string>& arguments, const std::string& output) {
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(out, 2);
        std::vector<char*> argv;
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

void stop(pid_t child) {
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
}

// Exit status of a child that sends one notification with the session bus at `address`:
// 0 when send_desktop_notification said it was sent, 1 when not.
int send_from_child(const std::string& address, const std::string& summary = "影片.mkv") {
    const pid_t child = fork();
    if (child == 0) {
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        const bool sent = send_desktop_notification(summary, "分割结束，\n第二行");
        _exit(sent ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DesktopNotification, GoesToTheNotificationServiceOnTheSessionBus) {
    if (!tool_exists("dbus-daemon") || !tool_exists("dbus-monitor")) {
        GTEST_SKIP() << "dbus-daemon or dbus-monitor missing";
    }
    TempDir dir;
    const PrivateBus bus(dir);
    ASSERT_TRUE(bus.ready());
    const std::string& address = bus.address();
    const pid_t monitor =
        spawn({"dbus-monitor", "--address", address, "interface='org.freedesktop.Notifications'"},
              dir.file("monitor.log"));
    ASSERT_TRUE(eventually(
        [&] { return text_of(dir.file("monitor.log")).find("NameLost") != std::string::npos; }));

    // No service owns the name here: the call goes out all the same, and nothing waits.
    EXPECT_EQ(send_from_child(address), 0);
    EXPECT_TRUE(eventually([&] {
        return text_of(dir.file("monitor.log")).find("member=Notify") != std::string::npos;
    }));
    const std::string seen = text_of(dir.file("monitor.log"));
    for (const char* part :
         {"destination=org.freedesktop.Notifications", "path=/org/freedesktop/Notifications",
          "string \"Sundrel\"", "uint32 0", "string \"sundrel\"", "string \"影片.mkv\"",
          "string \"分割结束，\n第二行\"", "int32 -1"}) {
        EXPECT_NE(seen.find(part), std::string::npos) << part << "\n" << seen;
    }

    // A file name that isn't UTF-8 still goes out, its stray byte replaced.
    EXPECT_EQ(send_from_child(address, "film\xff.mkv"), 0);
    EXPECT_TRUE(eventually([&] {
        return text_of(dir.file("monitor.log")).find("string \"film\uFFFD.mkv\"") !=
               std::string::npos;
    }));
    stop(monitor);
}

TEST(DesktopNotification, NothingWithoutASessionBus) {
    TempDir dir;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(send_from_child("unix:path=" + dir.file("no-bus")), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace sundrel
