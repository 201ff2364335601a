// The power-off request, on a private bus that stands in for the system bus, answered by
// a stand-in logind in a process of its own. The real system bus is never reached: the test
// names the private bus in DBUS_SYSTEM_BUS_ADDRESS before the request.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/linux_desktop.h"
#include "tests/platform/private_bus.h"
#include "tests/platform/scoped_environment.h"
#include "tests/support/temp_dir.h"

namespace sundrel {
namespace {

using testing::eventually;
using testing::PrivateBus;
using testing::TempDir;
using testing::text_of;
namespace fs = std::filesystem;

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

// The request made in a child process, as the notification test sends: GIO's D-Bus state
// (its worker thread) stays out of the test program. 1 accepted, 0 refused, -1 crashed.
int power_off_from_child() {
    const pid_t child = fork();
    if (child == 0) {
        LinuxDesktop desktop;
        _exit(desktop.power_off() ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
};

TEST_F(PowerOffTest, AsksLogindInteractivelyAndReportsItsAnswer) {
    for (const bool refuse : {false, true}) {
        const std::string record = dir.file(refuse ? "refused" : "accepted");
        const pid_t manager = start_login_manager(bus.address(), record, refuse);
        ASSERT_TRUE(eventually([&] { return fs::exists(record + ".ready"); }));
        ASSERT_EQ(std::string(std::getenv("DBUS_SYSTEM_BUS_ADDRESS")), bus.address());
        EXPECT_EQ(power_off_from_child(), refuse ? 0 : 1);
        EXPECT_EQ(text_of(record), "interactive\n");
        PrivateBus::stop(manager);
    }
}

TEST_F(PowerOffTest, FailsWithoutLogindOrWithoutABus) {
    // Nobody owns the name on the private bus: the bus itself answers with an error.
    EXPECT_EQ(power_off_from_child(), 0);
    testing::ScopedEnvironment no_bus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + dir.file("none"));
    EXPECT_EQ(power_off_from_child(), 0);
}

}  // namespace
}  // namespace sundrel
