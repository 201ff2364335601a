// Start-up: the command line, the settings a start writes, the single instance.
#include <QLineEdit>
#include <filesystem>

#include "app/info_panel.h"
#include "app/start_up.h"
#include "app/window_settings.h"
#include "engine/base/messages.h"
#include "platform/single_instance_lock.h"
#include "tests/app/window_fixture.h"

namespace sundrel::testing {
namespace {

// Exactly one argument with the manifest extension, in any case, gives a path. A relative path is
// joined to the start folder as text without resolving "..". Several arguments, an empty one or
// another last extension give nullopt.
TEST(ManifestArgument, ExactlyOneArgumentWithTheManifestExtension) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> manifest;
    };
    const Case cases[] = {
        {{"/in/a.qorvani"}, "/in/a.qorvani"},
        {{"/in/A.QORVANI"}, "/in/A.QORVANI"},
        {{"/my files/a.qorvani"}, "/my files/a.qorvani"},
        {{"a.qorvani"}, "/start/a.qorvani"},
        {{"sub/a.Qorvani"}, "/start/sub/a.Qorvani"},
        {{"../a.qorvani"}, "/start/../a.qorvani"},
        {{"/in/a.txt"}, std::nullopt},
        {{"/in/a.qorvani.txt"}, std::nullopt},
        {{"/in/a.qorvani", "/in/b.qorvani"}, std::nullopt},
        {{"/in/a.qorvani", "x"}, std::nullopt},
        {{"/my", "files/a.qorvani"}, std::nullopt},  // an unquoted blank made two
        {{""}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Named by the first argument, or by "(none)" for an empty list.
        SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments.front());
        EXPECT_EQ(manifest_argument(c.arguments, "/start"), c.manifest);
    }
}

class StartUpTest : public WindowTest {
  protected:
    // Splits a file into pieces with a manifest beside it, as the window would.
    std::string split_a_file() {
        // Splits 5000 random bytes in two. The content is kept to compare with the rebuilt file.
        const std::string source = temp.file("data.bin");
        content = random_bytes(5000, 3);
        write_file(source, content);
        // Before load_settings every option is off: no backup, nothing trashed, and
        // the piece paths must be asked for.
        window().toggle_option(OptionItem::write_piece_paths);
        window().set_file_path_text(source);
        controls().split_count->setText(QStringLiteral("2"));
        // The open-folder question after the split is answered no.
        prompter.answer({false});
        window().run_split();
        EXPECT_TRUE(command_ended());
        EXPECT_EQ(prompter.texts(), std::vector<std::string>{messages::split_done});
        EXPECT_TRUE(std::filesystem::exists(temp.file("data.qorvani")));
        // The source and settings are removed and a new window made, so a merge must rebuild
        // data.bin and the next start writes the settings afresh.
        std::filesystem::remove(source);
        std::filesystem::remove(settings_path);
        make_window();
        return temp.file("data.qorvani");
    }

    std::string content;
    int registrations = 0;
    // Passed to start_up. The tests count how often start_up calls it.
    std::function<void()> count_registration = [this] { ++registrations; };
};

// A double-click merge cancelled says so before the program ends, and changes nothing.
TEST_F(StartUpTest, ACancelledDoubleClickMergeSaysSoBeforeTheEnd) {
    split_a_file();
    // With one piece gone the merge asks about it. on_ask cancels during that question, and the
    // yes answer lets the command go on to see the cancel.
    std::filesystem::remove(temp.file("data_2.bin"));
    // The missing piece's question: the user cancels, then lets it go on.
    prompter.on_ask = [this](const std::string&) { window().cancel_command(); };
    prompter.answer({true});
    // True means the program ends: one end is recorded, data.bin is never written and the manifest
    // stays.
    EXPECT_TRUE(start_up(window(), {"data.qorvani"}, temp.path(), nullptr));
    EXPECT_EQ(prompter.last_text(), messages::cancelled);
    EXPECT_EQ(desktop.program_ends, 1);
    EXPECT_FALSE(std::filesystem::exists(temp.file("data.bin")));
    EXPECT_TRUE(std::filesystem::exists(temp.file("data.qorvani")));
}

TEST_F(StartUpTest, AManifestArgumentMergesWithoutTheWindowAndEnds) {
    split_a_file();
    // The relative "data.qorvani" is joined to temp.path(), the start folder given.
    const bool ended = start_up(window(), {"data.qorvani"}, temp.path(), count_registration);
    EXPECT_TRUE(ended);
    // The window's path box holds the rebuilt file, as after a merge in the window.
    EXPECT_EQ(window().file_path_text(), temp.file("data.bin"));
    EXPECT_EQ(prompter.last_text(), messages::merge_done);
    EXPECT_TRUE(read_file(temp.file("data.bin")) == content);
    EXPECT_EQ(desktop.program_ends, 1);
    EXPECT_FALSE(window().isVisible());
    // The registration runs once on the merge path too.
    EXPECT_EQ(registrations, 1);
    // Only the split mode was written: the start ended before the window was placed.
    EXPECT_EQ(settings_text(), "[分割]\r\n类型=0\r\n");
}

TEST_F(StartUpTest, AMissingManifestIsReportedAndTheProgramEnds) {
    // An absolute path with an upper-case extension still counts as a manifest argument. Its file
    // being absent is reported as a wrong manifest, and the program ends.
    EXPECT_TRUE(start_up(window(), {temp.file("gone.QORVANI")}, "/", count_registration));
    EXPECT_EQ(prompter.texts(), std::vector<std::string>{messages::manifest_wrong});
    EXPECT_EQ(desktop.program_ends, 1);
}

TEST_F(StartUpTest, OtherCommandLinesLeaveTheWindowAlone) {
    // No argument, a wrong extension and two manifests each return false, leave the path box empty
    // and show no box. Each start registers once, giving 3.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{},
          {temp.file("a.txt")},
          {temp.file("a.qorvani"), temp.file("b.qorvani")}}) {
        SCOPED_TRACE(arguments.size());
        // Each command line starts on a fresh window.
        make_window();
        EXPECT_FALSE(start_up(window(), arguments, temp.path(), count_registration));
        EXPECT_EQ(window().file_path_text(), "");
    }
    EXPECT_EQ(desktop.program_ends, 0);
    EXPECT_TRUE(prompter.boxes().empty());
    EXPECT_EQ(registrations, 3);
}

TEST_F(StartUpTest, AFirstStartWritesTheSplitModeThenThePosition) {
    ASSERT_FALSE(start_up(window(), {}, temp.path(), count_registration));
    EXPECT_EQ(controls().file_info->point_size(), 10);
    save_window_position(window());
    const QPoint corner = window().pos();
    // The split mode comes first, then the window's corner under its own section, with CRLF line
    // ends.
    EXPECT_EQ(settings_text(), "[分割]\r\n类型=0\r\n[窗口]\r\n左边=" + std::to_string(corner.x()) +
                                   "\r\n顶边=" + std::to_string(corner.y()) + "\r\n");
}

TEST_F(StartUpTest, TheStartRestoresTheStoredSettings) {
    // A stored true for piece encryption and split type 1 come back at the start. Type 1 leaves
    // the size box enabled.
    store_setting("设置", "分割文件加密", "真");
    store_setting("分割", "类型", "1");
    make_window();
    ASSERT_FALSE(start_up(window(), {}, temp.path(), count_registration));
    EXPECT_TRUE(window().current_options().encrypt_pieces);
    EXPECT_TRUE(controls().split_size->isEnabled());
}

TEST(SingleInstance, ASecondInstanceIsRefusedAndEnds) {
    ScriptedPrompter prompter;
    RecordingDesktop desktop;
    SingleInstanceLock first;
    SingleInstanceLock second;
    // The returned lambda holds the lock by reference, which holds because each lock outlives
    // every call here.
    const auto acquire = [](SingleInstanceLock& lock) {
        return [&lock] { return lock.acquire("myappname"); };
    };
    EXPECT_TRUE(check_single_instance(acquire(first), prompter, desktop));
    EXPECT_TRUE(prompter.boxes().empty());

    // A second lock taken while the first is held is refused: one information box is shown and the
    // program ends.
    EXPECT_FALSE(check_single_instance(acquire(second), prompter, desktop));
    ASSERT_EQ(prompter.boxes().size(), 1U);
    EXPECT_EQ(prompter.boxes()[0].text, "程序已经运行,请不要重复运行。");
    EXPECT_EQ(prompter.boxes()[0].caption, "提示：");
    EXPECT_EQ(prompter.boxes()[0].icon, MessageIcon::information);
    EXPECT_EQ(desktop.program_ends, 1);

    // Released at the exit, the next start runs.
    first.release();
    SingleInstanceLock third;
    EXPECT_TRUE(check_single_instance(acquire(third), prompter, desktop));
}

}  // namespace
}  // namespace sundrel::testing
