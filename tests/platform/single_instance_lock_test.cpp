/*
 * Tests the single-instance lock against each kind of holder: a forked child, a second object in
 * the same process, a program spawned while the lock is held, and runtime folders or names that
 * allow no lock file. Tests that change XDG_RUNTIME_DIR restore it through ScopedEnvironment when
 * they end.
 */
#include "platform/single_instance_lock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/platform/scoped_environment.h"
#include "tests/support/temp_dir.h"

// Needed by posix_spawnp below to pass this process's environment on.
extern char** environ;

namespace sundrel {
namespace {

using testing::ScopedEnvironment;

// A lock name no other test (or earlier run) uses.
std::string unique_name() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("sundrel-test-") + test->name() + "-" + std::to_string(getpid());
    // Parameterized tests have names such as ASecondInstanceIsRefusedUntilTheFirstEnds/killed; the
    // slash becomes an underscore because a name with a slash makes the lock unavailable, as the
    // name_with_slash case expects.
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
}

// Another process that takes the lock and holds it until it is told to end.
class LockHoldingChild {
  public:
    // The ready pipe carries one byte, h when the child holds the lock and n otherwise; on the
    // release pipe only its closing matters. If a pipe cannot be made, no child is forked and
    // holds() stays false.
    explicit LockHoldingChild(const std::string& name) {
        int ready[2];
        int release[2];
        if (pipe(ready) != 0 || pipe(release) != 0) {
            ADD_FAILURE() << "pipe failed";
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            // The child drops its copy of the release write end, or its read loop would never see
            // end of file.
            close(release[1]);
            SingleInstanceLock lock;
            const char state = lock.acquire(name) && lock.held() ? 'h' : 'n';
            if (write(ready[1], &state, 1) != 1) {
                // _exit skips handlers and destructors copied from the test process; the lock
                // object is never destroyed, so its end comes with the process.
                _exit(2);
            }
            char ignored = 0;
            // Returns when the parent closes its end.
            while (read(release[0], &ignored, 1) > 0) {
            }
            _exit(0);
        }
        // With the child's ends closed here, the read below returns 0 rather than blocking if the
        // child dies before writing.
        close(ready[1]);
        close(release[0]);
        release_fd_ = release[1];
        char state = 0;
        EXPECT_EQ(read(ready[0], &state, 1), 1);
        close(ready[0]);
        holds_ = state == 'h';
    }
    ~LockHoldingChild() { finish(false); }

    bool holds() const { return holds_; }

    // Ends the child normally, or kills it.
    void finish(bool kill_it) {
        // pid_ is -1 when no child was forked or it was already reaped, which makes a second call,
        // such as the destructor's, do nothing.
        if (pid_ <= 0) {
            return;
        }
        if (kill_it) {
            // SIGKILL ends the child without running any of its code, so the lock gets no release
            // from it.
            kill(pid_, SIGKILL);
        }
        // End of file on the release pipe ends the child's read loop and lets it exit normally.
        close(release_fd_);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int release_fd_ = -1;
    bool holds_ = false;
};

class LockAcrossProcesses : public ::testing::TestWithParam<bool> {};

TEST_P(LockAcrossProcesses, ASecondInstanceIsRefusedUntilTheFirstEnds) {
    const std::string name = unique_name();
    LockHoldingChild first(name);
    ASSERT_TRUE(first.holds());

    SingleInstanceLock second;
    EXPECT_FALSE(second.acquire(name));
    EXPECT_EQ(second.state(), LockState::taken_by_other);

    // Once finish returns the child has been reaped, so the lock must be free.
    first.finish(/*kill_it=*/GetParam());
    EXPECT_TRUE(second.acquire(name));
    EXPECT_EQ(second.state(), LockState::held);
}

INSTANTIATE_TEST_SUITE_P(EndOfTheHolder, LockAcrossProcesses, ::testing::Bool(),
                         [](const auto& test_param) {
                             return test_param.param ? "killed" : "exits";
                         });

TEST(SingleInstanceLock, ReleaseLetsTheNextOneIn) {
    const std::string name = unique_name();
    SingleInstanceLock first;
    SingleInstanceLock second;
    ASSERT_TRUE(first.acquire(name));
    ASSERT_TRUE(first.held());
    EXPECT_TRUE(first.acquire(name)) << "acquiring again keeps what is held";
    EXPECT_FALSE(second.acquire(name));

    first.release();
    EXPECT_EQ(first.state(), LockState::not_tried);
    EXPECT_TRUE(second.acquire(name));
    EXPECT_TRUE(second.held());
}

// A program started by the holder (a file manager, a cache tool) must not keep the
// lock alive after the holder lets go.
TEST(SingleInstanceLock, StartedProgramsDoNotInheritTheLock) {
    const std::string name = unique_name();
    SingleInstanceLock first;
    ASSERT_TRUE(first.acquire(name));
    ASSERT_TRUE(first.held());

    pid_t child = 0;
    char sleep_name[] = "sleep";
    char seconds[] = "30";
    char* argv[] = {sleep_name, seconds, nullptr};
    // sleep outlives the release below by far; if it had kept the lock, the second acquire would
    // fail.
    ASSERT_EQ(posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ), 0);
    first.release();

    SingleInstanceLock second;
    EXPECT_TRUE(second.acquire(name));
    EXPECT_TRUE(second.held());
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

struct UnavailableCase {
    const char* label;
    const char* runtime_dir;  // relative to a temporary folder
    const char* name;
};

void PrintTo(const UnavailableCase& c, std::ostream* out) {
    *out << c.label;
}

class LockUnavailable : public ::testing::TestWithParam<UnavailableCase> {};

// When there is no usable lock file the program runs on unprotected.
TEST_P(LockUnavailable, RunsOnUnprotected) {
    testing::TempDir temp;
    const UnavailableCase& c = GetParam();
    ScopedEnvironment runtime("XDG_RUNTIME_DIR", temp.path() + c.runtime_dir);
    SingleInstanceLock lock;
    // acquire returns true so the program goes on; the state and held() tell this apart from a
    // real hold.
    EXPECT_TRUE(lock.acquire(c.name));
    EXPECT_EQ(lock.state(), LockState::unavailable);
    EXPECT_FALSE(lock.held());
}

// An empty runtime_dir means the temporary folder itself, so the last three cases fail on the name
// alone.
const UnavailableCase unavailable_cases[] = {
    {"missing_runtime_folder", "no/such/folder", "myappname"},
    {"name_with_slash", "", "a/b"},
    {"empty_name", "", ""},
    {"dot_dot", "", ".."},
};

INSTANTIATE_TEST_SUITE_P(Cases, LockUnavailable, ::testing::ValuesIn(unavailable_cases),
                         [](const auto& test_param) { return test_param.param.label; });

TEST(SingleInstanceLock, LockFileThatIsALinkIsNotFollowed) {
    testing::TempDir temp;
    ScopedEnvironment runtime("XDG_RUNTIME_DIR", temp.path());
    const std::string target = temp.file("elsewhere");
    // The lock path is a link to a file that does not exist; acquiring must neither follow it nor
    // create that file.
    std::filesystem::create_symlink(target, temp.file("myappname"));
    SingleInstanceLock lock;
    EXPECT_TRUE(lock.acquire("myappname"));
    EXPECT_EQ(lock.state(), LockState::unavailable);
    EXPECT_FALSE(std::filesystem::exists(target));
}

// Without a session runtime folder the lock lives in a private folder under /tmp.
TEST(SingleInstanceLock, WithoutRuntimeFolderUsesAPrivateTmpFolder) {
    ScopedEnvironment runtime("XDG_RUNTIME_DIR", std::nullopt);
    const std::string name = unique_name();
    const std::string folder = "/tmp/sundrel-" + std::to_string(getuid());
    {
        SingleInstanceLock first;
        SingleInstanceLock second;
        ASSERT_TRUE(first.acquire(name));
        EXPECT_TRUE(first.held());
        EXPECT_FALSE(second.acquire(name));

        struct stat info {};
        ASSERT_EQ(lstat(folder.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(info.st_uid, getuid());
    }
    std::filesystem::remove(folder + "/" + name);
}

}  // namespace
}  // namespace sundrel
