// The Open dialog: its title, its seven filters and patterns that match regardless of case;
// the folder it and the folder browser open in.
#include <QAbstractItemModel>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <filesystem>

#include "app/file_dialogs.h"
#include "app/main_window.h"
#include "tests/app/window_fixture.h"

namespace sundrel::testing {
namespace {

TEST(OpenDialog, OpensOnAllFilesThenOffersManifestsAndTheKinds) {
    test_application();
    const auto dialog = make_open_dialog(nullptr, QDir::homePath());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("打开要分割合并的文件："));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    const QStringList filters = dialog->nameFilters();
    ASSERT_EQ(filters.size(), 7);
    // Shown without its patterns.
    EXPECT_EQ(dialog->selectedNameFilter(), QStringLiteral("所有文件"));
    EXPECT_EQ(filters[0], QStringLiteral("所有文件 (*)"));
    EXPECT_EQ(filters[1], QStringLiteral("配置文件 (*.qorvani)"));
    const char* descriptions[] = {"所有文件",
                                  "配置文件",
                                  "可执行文件+配置文件",
                                  "文本文件+配置文件",
                                  "常见图片文件+配置文件",
                                  "音频文件+配置文件",
                                  "常见视频文件+配置文件"};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(filters[i].startsWith(QString::fromUtf8(descriptions[i]) + " ("));
        // Every filter but all files shows the manifests.
        EXPECT_EQ(filters[i].contains(QStringLiteral("*.qorvani")), i > 0);
    }
    // Qt's own dialog (the offscreen platform has no other) shows names whole.
    auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(details, nullptr);
    EXPECT_GE(details->header()->sectionSize(0), 380);
    // The list shows the descriptions alone, not the patterns behind them.
    EXPECT_TRUE(dialog->testOption(QFileDialog::HideNameFilterDetails));
}

// The names the dialog lists, once its folder has been read and `expected` of them
// show.
QStringList listed_names(QFileDialog& dialog, int expected) {
    auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
    if (view == nullptr) {
        ADD_FAILURE() << "the dialog has no list";
        return {};
    }
    QStringList names;
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        QTest::qWait(20);
        names.clear();
        const QAbstractItemModel* model = view->model();
        for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
            names << model->index(row, 0, view->rootIndex()).data().toString();
        }
        // The model fills in the background: after a change of filter the names of the
        // last one may still stand, so only the expected count ends the wait.
        if (names.size() == expected) {
            QTest::qWait(100);  // nothing more comes
            break;
        }
    }
    names.sort();
    return names;
}

TEST(OpenDialog, PatternsMatchRegardlessOfCase) {
    test_application();
    TempDir temp;
    for (const char* name : {"A.EXE", "b.Qorvani", "c.txt", "d.exe", "e.QORVANI"}) {
        write_file(temp.file(name), "x");
    }
    const auto dialog = make_open_dialog(nullptr, QString::fromStdString(temp.path()));
    dialog->show();
    EXPECT_EQ(listed_names(*dialog, 5),
              QStringList({"A.EXE", "b.Qorvani", "c.txt", "d.exe", "e.QORVANI"}));
    dialog->selectNameFilter(dialog->nameFilters()[1]);
    EXPECT_EQ(listed_names(*dialog, 2), QStringList({"b.Qorvani", "e.QORVANI"}));
    dialog->selectNameFilter(dialog->nameFilters()[2]);
    EXPECT_EQ(listed_names(*dialog, 4), QStringList({"A.EXE", "b.Qorvani", "d.exe", "e.QORVANI"}));
    dialog->selectNameFilter(dialog->nameFilters()[3]);
    EXPECT_EQ(listed_names(*dialog, 3), QStringList({"b.Qorvani", "c.txt", "e.QORVANI"}));
    dialog->hide();
}

TEST(DialogStartFolder, TheBoxesFolderElseHome) {
    test_application();
    TempDir temp;
    std::filesystem::create_directory(temp.file("out"));
    write_file(temp.file("out/film.bin"), "x");
    const QString out = QString::fromStdString(temp.file("out"));
    struct Case {
        std::string box;
        QString folder;
    };
    const Case cases[] = {
        {temp.file("out"), out},
        {temp.file("out/"), out},
        {temp.file("out/film.bin"), out},
        {temp.file("out/not-yet.bin"), out},  // a file still to come: its folder
        {temp.file("gone/film.bin"), QDir::homePath()},
        {"film.bin", QDir::homePath()},  // relative: never the program's folder
        {"out", QDir::homePath()},
        {"", QDir::homePath()},
        {temp.file("out/a.bin") + "\r\n" + temp.file("out/b.bin") + "\r\n", QDir::homePath()},
    };
    const std::filesystem::path working = std::filesystem::current_path();
    std::filesystem::current_path(temp.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        EXPECT_EQ(QDir(dialog_start_folder(c.box)), QDir(c.folder));
    }
    std::filesystem::current_path(working);
}

TEST(FolderBrowser, ShowsFoldersOnlyFromTheFolderItIsGiven) {
    test_application();
    TempDir temp;
    const auto dialog = make_folder_browser(nullptr, QString::fromStdString(temp.path()));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("选择保存的文件路径(可以直接在编辑框输入)："));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
    EXPECT_EQ(dialog->directory(), QDir(QString::fromStdString(temp.path())));
}

using DialogTest = WindowTest;

// The program works in its own folder; the window's dialogs never open there.
TEST_F(DialogTest, TheWindowsDialogsOpenWhereTheBoxesPointElseAtHome) {
    std::filesystem::create_directory(temp.file("films"));
    const std::filesystem::path working = std::filesystem::current_path();
    std::filesystem::current_path(temp.path());

    auto open_folder = std::make_shared<QString>();
    auto browse_folder = std::make_shared<QString>();
    // Reads the folder of the dialog once it is up, then cancels it.
    auto read_then_cancel = [](std::shared_ptr<QString> into) {
        QTimer::singleShot(0, [into] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                ADD_FAILURE() << "no dialog is open";
                return;
            }
            *into = dialog->directory().absolutePath();
            dialog->reject();
        });
    };
    read_then_cancel(open_folder);
    window().choose_source_file();
    read_then_cancel(browse_folder);
    window().choose_save_directory();
    EXPECT_EQ(QDir(*open_folder), QDir::home());
    EXPECT_EQ(QDir(*browse_folder), QDir::home());

    window().set_file_path_text(temp.file("films/a.bin"));
    controls().save_path->setText(QString::fromStdString(temp.path()));
    read_then_cancel(open_folder);
    window().choose_source_file();
    read_then_cancel(browse_folder);
    window().choose_save_directory();
    EXPECT_EQ(QDir(*open_folder), QDir(QString::fromStdString(temp.file("films"))));
    EXPECT_EQ(QDir(*browse_folder), QDir(QString::fromStdString(temp.path())));
    std::filesystem::current_path(working);
}

}  // namespace
}  // namespace sundrel::testing
