// The power-off request, on a private bus that stands in for the system bus, answered by
// a stand-in logind in a process of its own. The real system bus is never reached: the test
// names the private bus in DBUS_SYSTEM_BUS_ADDRESS before the request.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/linux_desktop.h"
#include "tests/platform/scoped_environment.h"
#include "tests/support/temp_dir.h"

namespace sundrel {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

bool eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 500; ++i) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::string text_of(const std::string& path) {
    return fs::exists(path) ? testing::read_file(path) : std::string();
}

// A bus of our own, from the session configuration (anyone may own any name on it).
class PrivateBus {
  public:
    explicit PrivateBus(const TempDir& dir) : address_("unix:path=" + dir.file("bus")) {
        daemon_ = fork();
        if (daemon_ == 0) {
            const std::string config = "--config-file=/usr/share/dbus-1/session.conf";
            const std::string address = "--address=" + address_;
            execlp("dbus-daemon", "dbus-daemon", config.c_str(), address.c_str(), "--nofork",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        ready_ = eventually([&] { return fs::exists(dir.file("bus")); });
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

// The stand-in logind (stand_ins/login_manager_stand_in.cpp) on the bus.
pid_t start_login_manager(const std::string& address, const std::string& record, bool refuse) {
    const pid_t child = fork();
    if (child == 0) {
        execl(SUNDREL_LOGIN_MANAGER_STAND_IN, SUNDREL_LOGIN_MANAGER_STAND_IN, address.c_str(),
              record.c_str(), refuse ? "refuse" : "accept", static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

class PowerOffTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::system("command -v dbus-daemon >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "dbus-daemon missing";
        }
        ASSERT_TRUE(bus.ready());
    }
    TempDir dir;
    PrivateBus bus{dir};
    testing::ScopedEnvironment system_bus{"DBUS_SYSTEM_BUS_ADDRESS", bus.address()};
    LinuxDesktop desktop;
};

TEST_F(PowerOffTest, AsksLogindInteractivelyAndReportsItsAnswer) {
    for (const bool refuse : {false, true}) {
        const std::string record = dir.file(refuse ? "refused" : "accepted");
        const pid_t manager = start_login_manager(bus.address(), record, refuse);
        ASSERT_TRUE(eventually([&] { return fs::exists(record + ".ready"); }));
        ASSERT_EQ(std::string(std::getenv("DBUS_SYSTEM_BUS_ADDRESS")), bus.address());
        EXPECT_EQ(desktop.power_off(), !refuse);
        EXPECT_EQ(text_of(record), "interactive\n");
        PrivateBus::stop(manager);
    }
}

TEST_F(PowerOffTest, FailsWithoutLogindOrWithoutABus) {
    // Nobody owns the name on the private bus: the bus itself answers with an error.
    EXPECT_FALSE(desktop.power_off());
    testing::ScopedEnvironment no_bus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + dir.file("none"));
    EXPECT_FALSE(desktop.power_off());
}

}  // namespace
}  // namespace sundrel
