// The window's own handlers: choosing files and folders, drops, the save directory
// taken over from the file path, the inputs of each split mode, Ctrl+A, the about boxes.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <QUrl>
#include <filesystem>

#include "app/file_drop.h"
#include "tests/app/window_fixture.h"

namespace sundrel::testing {
namespace {

using HandlerTest = WindowTest;

std::string text_of(const QLineEdit* box) {
    return box->text().toStdString();
}

// Folders that exist, for the save box to follow into.
class SaveBoxTest : public WindowTest {
  protected:
    // Creates data, data/more and other under the temporary folder, so they exist as folders the
    // save box may take. Midway through typing, the text ".../data/more" is itself an existing
    // folder, unlike the final file's folder.
    void SetUp() override {
        WindowTest::SetUp();
        std::filesystem::create_directories(temp.file("data/more"));
        std::filesystem::create_directories(temp.file("other"));
    }
    // Adds "/" because the save box shows folders with a trailing separator, as
    // ChosenFolderEndsInASeparator checks.
    std::string folder(const char* name) const { return temp.file(name) + "/"; }
};

// Typed key by key, the path passes through folders that are not the one meant (the
// root first); the box ends with the file's own folder.
TEST_F(SaveBoxTest, TypingAPathKeyByKeyEndsWithItsOwnFolder) {
    show_active();
    controls().file_path->setFocus();
    const std::string typed = temp.file("data/more.txt");
    // Each key click edits file_path separately, so the save box is updated once per prefix. The
    // last update, from the full path, must win over the earlier ones such as "/" and
    // ".../data/more".
    QTest::keyClicks(controls().file_path, QString::fromStdString(typed));
    EXPECT_EQ(text_of(controls().file_path), typed);
    EXPECT_EQ(text_of(controls().save_path), folder("data"));
}

TEST_F(SaveBoxTest, ChoosingOrDroppingAPathFillsTheSaveBoxWithItsFolder) {
    const std::string chosen = temp.file("data/a.txt");
    window().open_file_dialog = [&chosen] { return std::optional<std::string>(chosen); };
    // choose_source_file calls the injected open_file_dialog instead of a real dialog. The
    // accepted path goes into the path box and its folder into the save box.
    window().choose_source_file();
    EXPECT_EQ(text_of(controls().file_path), chosen);
    EXPECT_EQ(text_of(controls().save_path), folder("data"));

    // A fresh window, so the save box is empty again and nothing from the first half decides what
    // the drop sets.
    make_window();
    // The path is handed to take_dropped_files directly, with no drag event.
    window().take_dropped_files(temp.file("other/b.txt"));
    EXPECT_EQ(text_of(controls().save_path), folder("other"));
}

TEST_F(SaveBoxTest, TheSaveBoxFollowsTheFileUntilTheUserTypesInIt) {
    // The user has not yet touched the save box, so it moves from data to other with the second
    // path.
    window().set_file_path_text(temp.file("data/a.txt"));
    window().set_file_path_text(temp.file("other/b.txt"));
    EXPECT_EQ(text_of(controls().save_path), folder("other"));

    show_active();
    controls().save_path->setFocus();
    // The typed "x" makes the save box the user's own, so the next file path leaves ".../other/x"
    // as it is.
    QTest::keyClicks(controls().save_path, "x");
    window().set_file_path_text(temp.file("data/c.txt"));
    EXPECT_EQ(text_of(controls().save_path), folder("other") + "x");

    // Emptied by the user, it follows again.
    controls().save_path->selectAll();
    // Select-all and backspace empty the box through key input. An empty box counts as untouched
    // again.
    QTest::keyClick(controls().save_path, Qt::Key_Backspace);
    window().set_file_path_text(temp.file("data/d.txt"));
    EXPECT_EQ(text_of(controls().save_path), folder("data"));
}

TEST_F(SaveBoxTest, APickedFolderStaysWhateverTheFile) {
    // browse_for_folder is injected. A folder picked this way holds, so a later file in data does
    // not replace it.
    window().browse_for_folder = [this] { return temp.file("other"); };
    window().choose_save_directory();
    window().set_file_path_text(temp.file("data/a.txt"));
    EXPECT_EQ(text_of(controls().save_path), folder("other"));
}

TEST_F(SaveBoxTest, OnlyAFolderThatExistsIsTaken) {
    window().set_file_path_text(temp.file("data/a.txt"));
    // None of these paths may move the save box off data: a folder that does not exist, a bare
    // name with no folder, and a two-path text joined by "\r\n" as drops produce.
    for (const std::string& path :
         {temp.file("gone/a.txt"), std::string("a.txt"),
          temp.file("data/a.txt") + "\r\n" + temp.file("other/b.txt") + "\r\n"}) {
        SCOPED_TRACE(path);
        window().set_file_path_text(path);
        EXPECT_EQ(text_of(controls().save_path), folder("data"));
    }
}

TEST_F(SaveBoxTest, ABareFileNameLeavesTheSaveBoxEmptyForTheNextPath) {
    // "a.txt" has no folder part, so the save box stays empty. Because it was emptied by the
    // program and not by the user, the next path still fills it.
    window().set_file_path_text("a.txt");
    EXPECT_EQ(text_of(controls().save_path), "");
    window().set_file_path_text(temp.file("data/a.txt"));
    EXPECT_EQ(text_of(controls().save_path), folder("data"));
}

TEST_F(HandlerTest, CancellingTheOpenDialogChangesNothing) {
    window().set_file_path_text("/kept/a.txt");
    // An empty optional is how the injected dialog reports a cancel. The path box keeps its text
    // and no filter is written.
    window().open_file_dialog = [] { return std::optional<std::string>(); };
    window().choose_source_file();
    EXPECT_EQ(text_of(controls().file_path), "/kept/a.txt");
    EXPECT_EQ(setting("设置", "过滤器"), "<missing>");
}

TEST_F(HandlerTest, AcceptingTheOpenDialogStoresTheFirstFilter) {
    window().open_file_dialog = [] { return std::optional<std::string>("/data/a.QORVANI"); };
    window().choose_source_file();
    EXPECT_EQ(text_of(controls().file_path), "/data/a.QORVANI");
    // "0" is stored whatever the chosen file's extension.
    EXPECT_EQ(setting("设置", "过滤器"), "0");
}

TEST_F(HandlerTest, ChosenFolderEndsInASeparator) {
    struct Case {
        const char* chosen;
        const char* shown;
    };
    // "/" already ends with a separator, so nothing is added; "/a b/c" shows that spaces are kept.
    for (const Case& c : {Case{"/out", "/out/"}, Case{"/", "/"}, Case{"/a b/c", "/a b/c/"}}) {
        SCOPED_TRACE(c.chosen);
        window().browse_for_folder = [&c] { return std::string(c.chosen); };
        window().choose_save_directory();
        EXPECT_EQ(text_of(controls().save_path), c.shown);
    }
    // An empty string from browse_for_folder counts as a cancel, so the box keeps the last folder
    // shown, "/a b/c/".
    window().browse_for_folder = [] { return std::string(); };
    window().choose_save_directory();
    EXPECT_EQ(text_of(controls().save_path), "/a b/c/");
}

// The enabled state of the four inputs that depend on the split mode, read together so a case
// table can list them.
struct ModeInputs {
    bool count;
    bool size;
    bool unit;
    bool keyword;
};

ModeInputs inputs_of(const WindowControls& c) {
    return {c.split_count->isEnabled(), c.split_size->isEnabled(), c.size_unit->isEnabled(),
            c.keyword->isEnabled()};
}

TEST_F(HandlerTest, EachSplitModeEnablesItsInputsAndIsStored) {
    struct Case {
        int mode;
        ModeInputs inputs;
        const char* stored;
    };
    // Mode 0 enables only the count, 1 the size and its unit, 2 the keyword. Index -1, with no
    // item selected, behaves like 2 and is stored as "-1".
    const Case cases[] = {
        {0, {true, false, false, false}, "0"},
        {1, {false, true, true, false}, "1"},
        {2, {false, false, false, true}, "2"},
        {-1, {false, false, false, true}, "-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // A selection made by the program applies nothing, so apply_split_mode is called
        // explicitly after it.
        select_item(*controls().split_mode, c.mode);
        window().apply_split_mode();
        const ModeInputs inputs = inputs_of(controls());
        EXPECT_EQ(inputs.count, c.inputs.count);
        EXPECT_EQ(inputs.size, c.inputs.size);
        EXPECT_EQ(inputs.unit, c.inputs.unit);
        EXPECT_EQ(inputs.keyword, c.inputs.keyword);
        EXPECT_EQ(setting("分割", "类型"), c.stored);
        // The labels of the mode, the count and the size are never disabled.
        EXPECT_TRUE(controls().label3->isEnabled());
        EXPECT_TRUE(controls().label5->isEnabled());
        EXPECT_TRUE(controls().label6->isEnabled());
    }
}

TEST_F(HandlerTest, TheKeywordLabelIsGreyedWithItsBoxOnly) {
    // The order 2, 1, 2, 0, -1 switches the keyword box off and on more than once, so a label left
    // stale by any switch is caught.
    for (const int mode : {2, 1, 2, 0, -1}) {
        select_item(*controls().split_mode, mode);
        window().apply_split_mode();
        EXPECT_EQ(controls().label7->isEnabled(), controls().keyword->isEnabled()) << mode;
        EXPECT_EQ(controls().keyword->isEnabled(), mode == 2 || mode == -1) << mode;
    }
}

TEST_F(HandlerTest, PickingAModeWithTheKeyboardAppliesIt) {
    show_active();
    controls().split_mode->setFocus();
    // Key_Down is a user act that moves the selection to index 1. It runs the mode handler without
    // apply_split_mode being called.
    QTest::keyClick(controls().split_mode, Qt::Key_Down);
    EXPECT_EQ(controls().split_mode->currentIndex(), 1);
    EXPECT_TRUE(controls().split_size->isEnabled());
    EXPECT_FALSE(controls().split_count->isEnabled());
    EXPECT_EQ(setting("分割", "类型"), "1");
}

TEST_F(HandlerTest, SelectionsSetByTheProgramApplyNothing) {
    // After mode 0 is applied, mode 2 and unit 1 are set from code. The keyword stays disabled,
    // the stored mode stays "0" and no unit is written.
    select_item(*controls().split_mode, 0);
    window().apply_split_mode();
    select_item(*controls().split_mode, 2);
    EXPECT_FALSE(controls().keyword->isEnabled());
    select_item(*controls().size_unit, 1);
    EXPECT_EQ(setting("分割", "类型"), "0");
    EXPECT_EQ(setting("分割", "大小"), "<missing>");
}

TEST_F(HandlerTest, PickingAUnitStoresIt) {
    show_active();
    // The unit box is enabled by hand, so it can take focus and the key whatever mode was applied
    // before.
    controls().size_unit->setEnabled(true);
    controls().size_unit->setFocus();
    QTest::keyClick(controls().size_unit, Qt::Key_Down);
    EXPECT_EQ(setting("分割", "大小"), "1");
}

// A QLineEdit is asked directly; any other box is treated as a QPlainTextEdit and asked through
// its cursor.
bool has_selection(QWidget* box) {
    if (auto* line = qobject_cast<QLineEdit*>(box)) {
        return line->hasSelectedText();
    }
    return qobject_cast<QPlainTextEdit*>(box)->textCursor().hasSelection();
}

QString selected(QWidget* box) {
    if (auto* line = qobject_cast<QLineEdit*>(box)) {
        return line->selectedText();
    }
    // QTextCursor::selectedText returns a paragraph break as U+2029, a single character.
    return qobject_cast<QPlainTextEdit*>(box)->textCursor().selectedText();
}

TEST_F(HandlerTest, CtrlASelectsTheWholeTextOfTheTextBoxes) {
    show_active();
    controls().file_path->setText(QStringLiteral("/data/a.txt"));
    controls().save_path->setText(QStringLiteral("/data/"));
    controls().keyword->setPlainText(QStringLiteral("第一行\n第二行"));
    for (QWidget* box :
         {static_cast<QWidget*>(controls().file_path), static_cast<QWidget*>(controls().save_path),
          static_cast<QWidget*>(controls().keyword)}) {
        SCOPED_TRACE(box->objectName().toStdString());
        box->setFocus();
        // Ctrl+End leaves the cursor at the end with nothing selected, so any selection seen
        // afterwards comes from the chord under test.
        QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
        // With Shift also held, A must select nothing: the modifiers of Ctrl+A are matched
        // exactly.
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_FALSE(has_selection(box));
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        EXPECT_TRUE(has_selection(box));
        // "/data/a.txt" has 11 characters and "/data/" has 6. The keyword is two three-character
        // lines plus one paragraph separator, which makes 7.
        EXPECT_EQ(selected(box).size(), box == controls().keyword     ? 7
                                        : box == controls().file_path ? 11
                                                                      : 6);
    }
    controls().keyword->setFocus();
    QTest::keyClick(controls().keyword, Qt::Key_End, Qt::ControlModifier);
    // A plain A is still typed into the box, so only the Ctrl chord is taken over.
    QTest::keyClick(controls().keyword, Qt::Key_A);
    EXPECT_EQ(controls().keyword->toPlainText(), QStringLiteral("第一行\n第二行a"));
}

// A path starting with "/" becomes a file URL; anything else is parsed as a URL, so an https entry
// stays non-local. drop_on takes ownership of the returned object.
QMimeData* files_data(const QStringList& paths) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths) {
        urls.push_back(path.startsWith('/') ? QUrl::fromLocalFile(path) : QUrl(path));
    }
    data->setUrls(urls);
    return data;
}

// A drag that enters `target` and drops there; true when it was accepted.
bool drop_on(QWidget* target, QMimeData* data) {
    // The events only borrow the mime data, so it is owned here and freed when the function
    // returns.
    std::unique_ptr<QMimeData> owned(data);
    const QPointF point(5, 5);
    // QDragEnterEvent takes an integer point, while QDropEvent takes the QPointF.
    QDragEnterEvent enter(point.toPoint(), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // The drop is sent only after an accepted enter, as a real drag would do.
    if (!enter.isAccepted()) {
        return false;
    }
    QDropEvent drop(point, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

TEST_F(HandlerTest, DroppedFilesGoIntoThePathBox) {
    struct Case {
        QStringList dropped;
        const char* path_box;
    };
    // One file stands alone, and several files are each followed by "\r\n". The non-local URL is
    // skipped, leaving only c.txt with no break.
    const Case cases[] = {
        {{"/data/one file.txt"}, "/data/one file.txt"},
        {{"/data/a.txt", "/data/b.txt"}, "/data/a.txt\r\n/data/b.txt\r\n"},
        {{"https://example.com/x.txt", "/data/c.txt"}, "/data/c.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path_box);
        EXPECT_TRUE(drop_on(&window(), files_data(c.dropped)));
        EXPECT_EQ(text_of(controls().file_path), c.path_box);
    }
}

TEST_F(HandlerTest, FilesDroppedOnATextBoxGoIntoThePathBoxToo) {
    const QString dropped = QString::fromStdString(temp.file("d.txt"));
    // The keyword box is targeted through its viewport, which is where a QPlainTextEdit receives
    // drag events.
    for (QWidget* target : {static_cast<QWidget*>(controls().save_path),
                            static_cast<QWidget*>(controls().keyword->viewport()),
                            static_cast<QWidget*>(controls().file_path)}) {
        SCOPED_TRACE(target->objectName().toStdString());
        // Both boxes are cleared each round, so the save box is empty and follows the dropped file
        // again.
        controls().file_path->clear();
        controls().save_path->clear();
        EXPECT_TRUE(drop_on(target, files_data({dropped})));
        EXPECT_EQ(controls().file_path->text(), dropped);
        EXPECT_EQ(text_of(controls().save_path), temp.path());
        // The path goes only into the path box; the keyword box does not take it as text.
        EXPECT_TRUE(controls().keyword->toPlainText().isEmpty());
    }
}

TEST_F(HandlerTest, ADropWithoutLocalFilesIsRefused) {
    // With only an https URL the enter is refused, so nothing is dropped and the path box stays
    // empty.
    EXPECT_FALSE(drop_on(&window(), files_data({"https://example.com/x.txt"})));
    EXPECT_EQ(text_of(controls().file_path), "");
}

TEST(DroppedFilesText, OnePathAloneSeveralEachWithALineBreak) {
    // An empty list gives an empty string.
    EXPECT_EQ(dropped_files_text({}), "");
    EXPECT_EQ(dropped_files_text({QUrl::fromLocalFile("/a")}), "/a");
    EXPECT_EQ(dropped_files_text({QUrl::fromLocalFile("/a"), QUrl::fromLocalFile("/b c")}),
              "/a\r\n/b c\r\n");
}

TEST_F(HandlerTest, AboutBoxesShowTheirTexts) {
    // Each action opens one box through the fixture's prompter, recorded in trigger order.
    controls().about_author->trigger();
    controls().contact->trigger();
    controls().introduction->trigger();
    const auto& boxes = prompter.boxes();
    ASSERT_EQ(boxes.size(), 3U);

    EXPECT_EQ(boxes[0].caption, "关于程序作者！");
    // The author box begins with the window title on its own line.
    EXPECT_EQ(boxes[0].text, window().windowTitle().toStdString() + "\r\n由 Zembrak提供！");

    EXPECT_EQ(boxes[1].caption, "联系方式！");
    const std::string& contact = boxes[1].text;
    const std::string tail = "\r\n\r\n如果你有什么比较好的建议欢迎反馈。谢谢大家的支持！";
    // The contact text is checked by its shape rather than in full: the fixed tail, a first line
    // ending in "。", an address after the first break, and no third line.
    ASSERT_GT(contact.size(), tail.size());
    EXPECT_EQ(contact.substr(contact.size() - tail.size()), tail);
    const std::string lines = contact.substr(0, contact.size() - tail.size());
    const std::size_t first_break = lines.find("\r\n");
    ASSERT_NE(first_break, std::string::npos);
    // "。" takes three bytes in UTF-8, so the three bytes before the first break are compared.
    EXPECT_EQ(lines.substr(first_break - 3, 3), "。");  // the number ends in a full stop
    EXPECT_NE(lines.find("@example.com", first_break), std::string::npos);
    EXPECT_EQ(lines.find("\r\n", first_break + 2), std::string::npos);

    EXPECT_EQ(boxes[2].caption, "程序简介：");
    EXPECT_EQ(boxes[2].text,
              "这个程序是我为了方便文件分割而设计的，其性能肯定不能跟专业性的软件比，"
              "如果文件过大分割的时间可能较长，希望这点大家理解！\r\n"
              "关于程序批量分割之类的本来我是想但是一想到还是算了吧，"
              "毕竟用批量的还是太少了，而且我比较懒，关于分割后文件不能显示，"
              "刷新文件夹就可以看到了，还有分割生成的文件请忽更改，如果造成失败，"
              "本人不负任何责任！");
    // All three are information boxes, not questions.
    for (const auto& box : boxes) {
        EXPECT_EQ(box.icon, MessageIcon::information);
        EXPECT_FALSE(box.question);
    }
}

}  // namespace
}  // namespace sundrel::testing
