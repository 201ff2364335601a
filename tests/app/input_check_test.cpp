// The once-a-second input check: panel, buttons and status text for every case.
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <filesystem>

#include <sys/stat.h>

#include "app/info_panel.h"
#include "app/input_check.h"
#include "foundation/date_text.h"
#include "foundation/file_query.h"
#include "tests/app/window_fixture.h"

namespace sundrel::testing {
namespace {

// The enumerator order must match the paths and saves arrays in arrange(), which are indexed by
// casting the enum to int.
enum class Path { empty, missing, file, manifest, folder, manifest_folder };
enum class Save { empty, missing, a_file, directory };
enum class Panel { not_opened, not_found, file_info, manifest };

// This text is set as the status before each check. A case that expects it means the input check
// left the status alone.
constexpr const char* unchanged = "<before>";

// mode is the split_mode row, with -1 selecting none. count, size and keyword are the texts of the
// three boxes. merge and split are the expected button states.
struct CheckCase {
    const char* title;
    Path path;
    Save save;
    int mode;
    const char* count;
    const char* size;
    const char* keyword;
    Panel panel;
    bool merge;
    bool split;
    const char* status;
};

// Merge is enabled only for a manifest. Split also needs an existing save folder and the box that
// the mode asks for. The path is checked first, then the save folder, then that box. An empty save
// box leaves the status alone, while a missing folder is reported. A count of 0 and a keyword of
// only a line break both count as filled.
const CheckCase check_cases[] = {
    {"no path", Path::empty, Save::directory, 0, "3", "", "", Panel::not_opened, false, false,
     unchanged},
    {"path names nothing", Path::missing, Save::directory, 0, "3", "", "", Panel::not_found, false,
     false, "文件不存在，请重新选择！"},
    // A folder is no file to split, nor a manifest to merge, whatever its name.
    {"path names a folder", Path::folder, Save::directory, 0, "3", "", "", Panel::not_found, false,
     false, "文件不存在，请重新选择！"},
    {"folder named like a manifest", Path::manifest_folder, Save::directory, 0, "3", "", "",
     Panel::not_found, false, false, "文件不存在，请重新选择！"},
    {"no save directory", Path::file, Save::empty, 0, "3", "", "", Panel::file_info, false, false,
     unchanged},
    {"save directory missing", Path::file, Save::missing, 0, "3", "", "", Panel::file_info, false,
     false, "目录不存在，请重新选择！"},
    {"save path is a file", Path::file, Save::a_file, 0, "3", "", "", Panel::file_info, false,
     false, "目录不存在，请重新选择！"},
    {"count missing", Path::file, Save::directory, 0, "", "2", "x", Panel::file_info, false, false,
     "请选择分割份数！"},
    {"size missing", Path::file, Save::directory, 1, "3", "", "x", Panel::file_info, false, false,
     "请选择分割文件大小！"},
    {"keyword missing", Path::file, Save::directory, 2, "3", "2", "", Panel::file_info, false,
     false, "请选择分割的关键词！"},
    {"by count", Path::file, Save::directory, 0, "3", "", "", Panel::file_info, false, true,
     "文件正确，路径正确，输入信息正确。"},
    {"count 0 counts as filled", Path::file, Save::directory, 0, "0", "", "", Panel::file_info,
     false, true, "文件正确，路径正确，输入信息正确。"},
    {"by size", Path::file, Save::directory, 1, "", "1.5", "", Panel::file_info, false, true,
     "文件正确，路径正确，输入信息正确。"},
    {"by keyword", Path::file, Save::directory, 2, "", "", "\n", Panel::file_info, false, true,
     "文件正确，路径正确，输入信息正确。"},
    {"no mode needs no box", Path::file, Save::directory, -1, "", "", "", Panel::file_info, false,
     true, "文件正确，路径正确，输入信息正确。"},
    {"manifest alone", Path::manifest, Save::empty, 0, "", "", "", Panel::manifest, true, false,
     unchanged},
    {"manifest, count missing", Path::manifest, Save::directory, 0, "", "", "", Panel::manifest,
     true, false, "请选择分割份数！"},
    {"manifest, inputs complete", Path::manifest, Save::directory, 0, "2", "", "", Panel::manifest,
     true, true, "文件正确，路径正确，输入信息正确。"},
};

class InputCheckTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The 1536-byte file shows as 1.5 KB. The manifest's upper-case extension is still
        // recognised as a manifest, as the manifest cases show. The folder named like a manifest
        // is still treated as not found.
        write_file(temp.file("report.doc"), random_bytes(1536));
        write_file(temp.file("Set.QORVANI"), "[x]\r\n");
        std::filesystem::create_directory(temp.file("films"));
        std::filesystem::create_directory(temp.file("old.qorvani"));
    }

    void arrange(const CheckCase& c) {
        const WindowControls& w = controls();
        const std::string paths[] = {"",
                                     temp.file("nothing.doc"),
                                     temp.file("report.doc"),
                                     temp.file("Set.QORVANI"),
                                     temp.file("films"),
                                     temp.file("old.qorvani")};
        const std::string saves[] = {"", temp.file("no-such-folder/"), temp.file("report.doc"),
                                     temp.path()};
        // The save box last: the path fills an empty one.
        window().set_file_path_text(paths[static_cast<int>(c.path)]);
        w.save_path->setText(QString::fromStdString(saves[static_cast<int>(c.save)]));
        select_item(*w.split_mode, c.mode);
        w.split_count->setText(QString::fromUtf8(c.count));
        w.split_size->setText(QString::fromUtf8(c.size));
        w.keyword->setPlainText(QString::fromUtf8(c.keyword));
        // The sentinel is set last, so any other status afterwards comes from input_check.
        window().set_status_text(unchanged);
    }
};

TEST_F(InputCheckTest, EveryCaseShowsItsPanelButtonsAndStatus) {
    for (const CheckCase& c : check_cases) {
        SCOPED_TRACE(c.title);
        arrange(c);
        // Buttons enabled by an earlier run must follow this one.
        controls().merge_button->setEnabled(true);
        controls().split_button->setEnabled(true);
        input_check(window());

        const InfoPanel& panel = *controls().file_info;
        switch (c.panel) {
            case Panel::not_opened:
                EXPECT_EQ(panel.text(), "未打开文件！");
                break;
            case Panel::not_found:
                EXPECT_EQ(panel.text(), "文件不存在！");
                break;
            case Panel::file_info:
                EXPECT_EQ(panel.text(), file_info_text(window().file_path_text()));
                break;
            case Panel::manifest:
                EXPECT_EQ(panel.text(), "\r\n  配置文件  \r\n");
                break;
        }
        const bool manifest = c.panel == Panel::manifest;
        // A manifest shows in 20 pt blue; everything else in 10 pt black.
        EXPECT_EQ(panel.point_size(), manifest ? 20 : 10);
        EXPECT_EQ(panel.text_colour(), manifest ? QColor(0, 0, 255) : QColor(0, 0, 0));
        EXPECT_EQ(controls().merge_button->isEnabled(), c.merge);
        EXPECT_EQ(controls().split_button->isEnabled(), c.split);
        EXPECT_EQ(window().status_text(), c.status);
    }
}

TEST_F(InputCheckTest, FileInformationListsNameFormatSizeFolderAndTime) {
    const std::string path = temp.file("report.doc");
    // Lines are joined by CRLF with a blank line between them. The path line shows the folder, not
    // the full path.
    EXPECT_EQ(file_info_text(path),
              "文件名称： report.doc\r\n\r\n文件格式： .doc\r\n\r\n"
              "文件大小： 1.5 KB\r\n\r\n文件路径： " +
                  temp.path() + "\r\n\r\n文件创建时间： " + date_text(file_creation_time(path)));
}

TEST_F(InputCheckTest, FileInformationFitsThePanel) {
    window().set_file_path_text(temp.file("report.doc"));
    input_check(window());
    const InfoPanel& panel = *controls().file_info;
    // The text's height must stay within the panel's room, for both a file's details and a
    // manifest.
    EXPECT_LE(panel.text_height(), panel.room());
    write_file(temp.file("m.qorvani"), "x");
    window().set_file_path_text(temp.file("m.qorvani"));
    input_check(window());
    EXPECT_LE(panel.text_height(), panel.room());
}

// The size is bytes/1024 rounded to three places, with trailing zeros dropped. So 64 gives 0.0625,
// shown as 0.063; 1000 gives 0.977; 1048576 gives 1024; 0 gives 0.
TEST_F(InputCheckTest, SizesAreInKilobytesToThreePlaces) {
    struct Case {
        std::size_t bytes;
        const char* shown;
    };
    for (const Case& c : {Case{0, "0"}, Case{64, "0.063"}, Case{1000, "0.977"}, Case{1536, "1.5"},
                          Case{1048576, "1024"}}) {
        SCOPED_TRACE(c.bytes);
        const std::string path = temp.file("sized.bin");
        write_file(path, std::string(c.bytes, 'x'));
        const std::string text = file_info_text(path);
        EXPECT_NE(text.find(std::string("文件大小： ") + c.shown + " KB\r\n"), std::string::npos);
    }
}

TEST_F(InputCheckTest, AFileWithoutExtensionHasAnEmptyFormatLine) {
    write_file(temp.file("README"), "x");
    // A name without an extension keeps the format line, with nothing after the label.
    EXPECT_NE(file_info_text(temp.file("README")).find("\r\n\r\n文件格式： \r\n\r\n"),
              std::string::npos);
}

TEST_F(InputCheckTest, AWildcardPathShowsThePatternAndTheFirstMatch) {
    write_file(temp.file("b.txt"), std::string(2048, 'x'));
    window().set_file_path_text(temp.file("*.txt"));
    input_check(window());
    const std::string text = controls().file_info->text();
    // rfind from position 0 tests for a prefix. The name and format lines come from the pattern;
    // the 2 KB comes from the 2048-byte b.txt it matches.
    EXPECT_EQ(text.rfind("文件名称： *.txt\r\n\r\n文件格式： .txt\r\n\r\n文件大小： 2 KB", 0), 0U);
}

TEST_F(InputCheckTest, TheSettingsFileBecomesPrivate) {
    store_setting("分割", "类型", "0");
    // The file is made read-only first, so the check has to change the mode to reach 0600.
    ASSERT_EQ(::chmod(settings_path.c_str(), 0444), 0);
    input_check(window());
    struct stat info {};
    ASSERT_EQ(::stat(settings_path.c_str(), &info), 0);
    // The 07777 mask also compares the setuid, setgid and sticky bits, which must all be clear.
    EXPECT_EQ(info.st_mode & 07777, 0600U);
}

TEST_F(InputCheckTest, WithoutASettingsFileNothingIsCreated) {
    // With no settings file present, the check does not create one.
    input_check(window());
    EXPECT_FALSE(std::filesystem::exists(settings_path));
}

}  // namespace
}  // namespace sundrel::testing
