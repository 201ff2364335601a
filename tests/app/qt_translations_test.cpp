// Qt's own texts follow the locale: under a Chinese one the file and folder dialogs read
// Chinese, while the message boxes read 确定, 是 and 否 under every locale.
#include "app/qt_translations.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

#include "app/file_dialogs.h"
#include "app/window_prompter.h"
#include "tests/app/window_fixture.h"

namespace sundrel::testing {
namespace {

QStringList button_texts(const QWidget& dialog) {
    QStringList texts;
    for (const QDialogButtonBox* box : dialog.findChildren<QDialogButtonBox*>()) {
        for (const QAbstractButton* button : box->buttons()) {
            texts << button->text();
        }
    }
    return texts;
}

// The buttons of both dialogs, then those of a question box, under `locale`.
struct SeenTexts {
    QStringList open_dialog;
    QStringList folder_browser;
    QStringList question;
};

SeenTexts texts_under(const QLocale& locale) {
    test_application();
    const auto translator = install_qt_translations(locale);
    SeenTexts seen;
    seen.open_dialog = button_texts(*make_open_dialog(nullptr, QDir::homePath()));
    seen.folder_browser = button_texts(*make_folder_browser(nullptr, QDir::homePath()));
    QTimer::singleShot(0, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            ADD_FAILURE() << "no box is open";
            return;
        }
        for (const QAbstractButton* button : box->buttons()) {
            seen.question << button->text();
        }
        box->reject();
    });
    WindowPrompter().ask("?", "询问：", MessageIcon::question, QuestionId::confirm);
    return seen;
}

void expect_chinese(const SeenTexts& seen) {
    EXPECT_TRUE(seen.open_dialog.contains(QStringLiteral("打开(&O)")))
        << seen.open_dialog.join(',').toStdString();
    EXPECT_TRUE(seen.open_dialog.contains(QStringLiteral("取消")))
        << seen.open_dialog.join(',').toStdString();
    EXPECT_TRUE(seen.folder_browser.contains(QStringLiteral("取消")))
        << seen.folder_browser.join(',').toStdString();
}

void expect_box_buttons(const SeenTexts& seen) {
    EXPECT_TRUE(seen.question.contains(QStringLiteral("是(&Y)")));
    EXPECT_TRUE(seen.question.contains(QStringLiteral("否(&N)")));
}

TEST(QtTranslations, DialogsReadChineseUnderAChineseLocale) {
    const SeenTexts seen = texts_under(QLocale(QLocale::Chinese, QLocale::China));
    expect_chinese(seen);
    expect_box_buttons(seen);
}

TEST(QtTranslations, MessageBoxesStayChineseUnderAnEnglishLocale) {
    const SeenTexts seen = texts_under(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_TRUE(seen.open_dialog.contains(QStringLiteral("&Open")))
        << seen.open_dialog.join(',').toStdString();
    expect_box_buttons(seen);
}

// Run by ctest a second time with LANG=zh_CN.UTF-8: the locale the program takes from
// its environment (QLocale::system(), as main() does).
TEST(QtTranslations, TheEnvironmentsChineseLocaleReachesTheDialogs) {
    if (QLocale::system().language() != QLocale::Chinese) {
        GTEST_SKIP() << "run under a Chinese locale (LANG=zh_CN.UTF-8)";
    }
    const SeenTexts seen = texts_under(QLocale::system());
    expect_chinese(seen);
    expect_box_buttons(seen);
}

}  // namespace
}  // namespace sundrel::testing
