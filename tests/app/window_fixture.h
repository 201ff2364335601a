#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "app/main_window.h"
#include "platform/linux_file_system.h"
#include "tests/support/recording_desktop.h"
#include "tests/support/scripted_prompter.h"
#include "tests/support/temp_dir.h"

// Readable failure messages for texts of the toolkit.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace sundrel::testing {

// The application object of the test program, made on first use (after the private
// HOME is in place) on the offscreen platform, with the program's look.
QApplication& test_application();

// Lets queued window events run.
void run_pending_events();

// Lets window events run until `condition` holds; false when it still doesn't after
// `timeout_ms`.
bool wait_until(const std::function<bool()>& condition, int timeout_ms = 20000);

// A main window with scripted boxes, a recording desktop, the real file system and a
// settings file in a fresh folder. The timer is stopped so that only the test runs the
// input check.
class WindowTest : public ::testing::Test {
  protected:
    WindowTest();
    void SetUp() override;
    void TearDown() override;

    // A new window, e.g. after settings were written; the old one goes first.
    MainWindow& make_window();

    // The settings file as UTF-8 text, or empty when it doesn't exist.
    std::string settings_text() const;
    std::string setting(const char* section, const char* key) const;
    void store_setting(const char* section, const char* key, const std::string& value) const;

    // Lets events run until the window's command has ended; false after `timeout_ms`.
    bool command_ended(int timeout_ms = 60000);

    // Shows the window as the active one, so that its boxes take the focus.
    void show_active();

    MainWindow& window() { return *window_; }
    const WindowControls& controls() const { return window_->controls(); }

    TempDir temp;
    std::string settings_path;
    ScriptedPrompter prompter;
    LinuxFileSystem files;
    RecordingDesktop desktop;

  private:
    std::unique_ptr<MainWindow> window_;
};

}  // namespace sundrel::testing
