/*
 * Gives the window tests one shared application object, helpers that let events run, and a fixture
 * that builds a MainWindow around a scripted prompter, a recording desktop, the Linux file system
 * and a settings file inside the fixture's temporary folder. SetUp makes the application before
 * the window, because Qt needs the application object to exist before any widget. make_window
 * stops the window's check timer, so an input check runs only when a test calls one. command_ended
 * polls busy() through wait_until, which runs events between checks so that queued signals from a
 * running command reach the window. The settings helpers open the file again on every call.
 */
#include "tests/app/window_fixture.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <cstdlib>
#include <filesystem>

#include "app/app_look.h"
#include "app/settings_file.h"
#include "foundation/gbk_text.h"

namespace sundrel::testing {

QApplication& test_application() {
    static QApplication* application = [] {
        // The last argument 0 keeps any platform already set in the environment; otherwise the
        // offscreen platform lets the tests run without a display.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // argc and argv are static because QApplication keeps referring to them for as long as it
        // lives.
        static int argc = 1;
        static char name[] = "app_tests";
        static char* argv[] = {name, nullptr};
        // Lives until the process ends: destroying it among the static objects of the
        // toolkit could crash at exit.
        auto* made = new QApplication(argc, argv);
        // Runs only after the application exists, because the look is applied to it.
        apply_app_look();
        return made;
    }();
    return *application;
}

void run_pending_events() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

bool wait_until(const std::function<bool()>& condition, int timeout_ms) {
    QElapsedTimer clock;
    clock.start();
    // The condition is checked before the clock, so a condition that already holds returns true
    // even with a timeout of 0.
    while (!condition()) {
        if (clock.hasExpired(timeout_ms)) {
            return false;
        }
        // Runs events for at most 5 ms, then sleeps 1 ms, so the loop neither blocks the command's
        // signals nor spins a core.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

WindowTest::WindowTest() : settings_path(temp.file("config/tirn.icx")) {}

void WindowTest::SetUp() {
    test_application();
    make_window();
}

void WindowTest::TearDown() {
    window_.reset();
}

MainWindow& WindowTest::make_window() {
    // The old window is destroyed before the new one is constructed on the same prompter, desktop
    // and settings path.
    window_.reset();
    window_ = std::make_unique<MainWindow>(prompter, files, desktop, SettingsFile(settings_path));
    window_->controls().check_timer->stop();
    // A test's command never reaches the desktop's notifications.
    window_->notify = nullptr;
    return *window_;
}

bool WindowTest::command_ended(int timeout_ms) {
    return wait_until([this] { return !window_->busy(); }, timeout_ms);
}

void WindowTest::show_active() {
    window_->show();
    window_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
}

std::string WindowTest::settings_text() const {
    if (!std::filesystem::exists(settings_path)) {
        return {};
    }
    // A file that isn't valid GBK shows up as "<not GBK>" in a failure, so it can't be mistaken
    // for the empty text of a missing file.
    return gbk_to_utf8(read_file(settings_path)).value_or("<not GBK>");
}

std::string WindowTest::setting(const char* section, const char* key) const {
    // "<missing>" tells an absent key apart from a key stored with an empty value.
    return SettingsFile(settings_path).read(section, key, "<missing>");
}

void WindowTest::store_setting(const char* section, const char* key,
                               const std::string& value) const {
    SettingsFile(settings_path).write(section, key, value);
}

}  // namespace sundrel::testing
