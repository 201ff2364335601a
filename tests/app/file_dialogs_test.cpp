// The Open dialog: its title, its six filters and patterns that match regardless of case.
#include <QAbstractItemModel>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QListView>
#include <QTest>

#include "app/file_dialogs.h"
#include "tests/app/window_fixture.h"

namespace sundrel::testing {
namespace {

TEST(OpenDialog, OpensOnTheFirstOfSixFiltersForAnExistingFile) {
    test_application();
    const auto dialog = make_open_dialog(nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("打开要分割合并的文件："));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    const QStringList filters = dialog->nameFilters();
    ASSERT_EQ(filters.size(), 6);
    // Shown without its patterns.
    EXPECT_EQ(dialog->selectedNameFilter(), QStringLiteral("可执行文件+配置文件"));
    const char* descriptions[] = {"可执行文件+配置文件",   "文本文件+配置文件",
                                  "常见图片文件+配置文件", "音频文件+配置文件",
                                  "常见视频文件+配置文件", "其他文件"};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(filters[i].startsWith(QString::fromUtf8(descriptions[i]) + " ("));
        // Every filter but the last shows the manifests too.
        EXPECT_EQ(filters[i].contains(QStringLiteral("*.qorvani")), i < 5);
    }
    // The list shows the descriptions alone, not the patterns behind them.
    EXPECT_TRUE(dialog->testOption(QFileDialog::HideNameFilterDetails));
}

// The names the dialog lists, once its folder has been read.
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
        if (names.size() >= expected) {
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
    const auto dialog = make_open_dialog(nullptr);
    dialog->setDirectory(QString::fromStdString(temp.path()));
    dialog->show();
    EXPECT_EQ(listed_names(*dialog, 4), QStringList({"A.EXE", "b.Qorvani", "d.exe", "e.QORVANI"}));
    dialog->selectNameFilter(dialog->nameFilters()[1]);
    EXPECT_EQ(listed_names(*dialog, 3), QStringList({"b.Qorvani", "c.txt", "e.QORVANI"}));
    dialog->hide();
}

}  // namespace
}  // namespace sundrel::testing
