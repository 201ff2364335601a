// The password dialog, and the window's password split with its menu item.
#include "app/password_dialog.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>

#include "app/input_check.h"
#include "app/window_settings.h"
#include "engine/manifest/piece_manifest.h"
#include "engine/password/password_manifest.h"
#include "tests/app/window_fixture.h"

namespace sundrel::testing {
namespace {

// Holds the widgets of the open dialog, found by object name. second is null for a dialog that
// asks only once.
struct OpenDialog {
    QDialog* dialog = nullptr;
    QLineEdit* first = nullptr;
    QLineEdit* second = nullptr;
    QPushButton* ok = nullptr;
    QLabel* mismatch = nullptr;
};

// Runs `act` on the dialog once it is open; `act` must close it.
void then(const std::function<void(OpenDialog&)>& act) {
    // A zero-delay timer runs act from inside the dialog's own loop, because run_password_dialog
    // does not return until the dialog closes. By then the active modal widget is that dialog.
    QTimer::singleShot(0, [act] {
        OpenDialog open;
        open.dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // A failed ASSERT here returns from the lambda only, not from the test.
        ASSERT_NE(open.dialog, nullptr);
        open.first = open.dialog->findChild<QLineEdit*>(QStringLiteral("密码"));
        open.second = open.dialog->findChild<QLineEdit*>(QStringLiteral("再次输入密码"));
        open.mismatch = open.dialog->findChild<QLabel*>(QStringLiteral("密码不一致"));
        open.ok = open.dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        act(open);
        // A dialog still open would keep the modal call from returning, so it is rejected and a
        // failure recorded.
        if (open.dialog->isVisible()) {
            ADD_FAILURE() << "the dialog was left open";
            open.dialog->reject();
        }
    });
}

// Copies the password's bytes into a std::string, so they compare with UTF-8 literals.
std::string text_of(const SecretBytes& password) {
    return {reinterpret_cast<const char*>(password.data()), password.size()};
}

// OK stays disabled while either field is empty or the two differ, and the mismatch label shows
// meanwhile. "onE" against "one" shows that case counts. The last "e" is typed as key clicks, so
// the check follows typing as well as setText.
TEST(PasswordDialogTest, ANewPasswordIsTypedTheSameTwice) {
    test_application();
    then([](OpenDialog& open) {
        ASSERT_NE(open.second, nullptr);
        EXPECT_EQ(open.first->echoMode(), QLineEdit::Password);
        EXPECT_EQ(open.second->echoMode(), QLineEdit::Password);
        EXPECT_FALSE(open.ok->isEnabled());  // empty
        open.first->setText(QString::fromUtf8("密码 one"));
        EXPECT_FALSE(open.ok->isEnabled());
        open.second->setText(QString::fromUtf8("密码 onE"));
        EXPECT_FALSE(open.ok->isEnabled());
        EXPECT_FALSE(open.mismatch->isHidden());
        open.second->setText(QString::fromUtf8("密码 on"));
        QTest::keyClicks(open.second, QStringLiteral("e"));
        EXPECT_TRUE(open.ok->isEnabled());
        EXPECT_TRUE(open.mismatch->isHidden());
        open.ok->click();
    });
    EXPECT_EQ(text_of(run_password_dialog(PasswordAsk::new_password)), "密码 one");
}

// Both the password and the again kind show one field and return what was typed. A reject returns
// an empty password even with text in the field.
TEST(PasswordDialogTest, AMergesPasswordIsTypedOnceAndCancelGivesNone) {
    test_application();
    for (const PasswordAsk kind : {PasswordAsk::password, PasswordAsk::again}) {
        then([](OpenDialog& open) {
            EXPECT_EQ(open.second, nullptr);
            QTest::keyClicks(open.first, QStringLiteral("pw"));
            open.ok->click();
        });
        EXPECT_EQ(text_of(run_password_dialog(kind)), "pw");
    }
    then([](OpenDialog& open) {
        QTest::keyClicks(open.first, QStringLiteral("pw"));
        open.dialog->reject();
    });
    EXPECT_TRUE(run_password_dialog(PasswordAsk::password).empty());
}

// The dialog has its size when it shows and keeps it as the user types; the merge's
// text stands on one line, and a wrong password's says how many tries are left.
TEST(PasswordDialogTest, TheDialogKeepsItsSizeAndSaysTheTriesLeft) {
    test_application();
    struct Case {
        PasswordAsk kind;
        int tries_left;
        const char* text;
        bool one_line;
    };
    const Case cases[] = {
        {PasswordAsk::new_password, 0, "", false},
        {PasswordAsk::password, 0, "分割文件已用密码加密，请输入密码：", true},
        {PasswordAsk::again, 2, "密码错误，还可以再试 2 次", true},
        {PasswordAsk::again, 1, "密码错误，还可以再试 1 次", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // c is captured by reference, which holds because run_password_dialog blocks until act has
        // run.
        then([&c](OpenDialog& open) {
            auto* question = open.dialog->findChild<QLabel*>(QStringLiteral("密码提示"));
            ASSERT_NE(question, nullptr);
            if (*c.text != '\0') {
                EXPECT_EQ(question->text(), QString::fromUtf8(c.text));
            }
            if (c.one_line) {
                EXPECT_FALSE(question->wordWrap());
                // For a one-line question the text's width fits inside the label without wrapping.
                EXPECT_LE(question->fontMetrics().horizontalAdvance(question->text()),
                          question->contentsRect().width());
            }
            // Laid out before it was shown: nothing left to grow into.
            const QSize shown = open.dialog->size();
            // At show time the dialog is at its size hint and the label at least its own height.
            // Typing, or the mismatch label showing, then has nothing to grow into.
            EXPECT_EQ(shown, open.dialog->sizeHint());
            EXPECT_GE(question->height(), question->sizeHint().height());
            QTest::keyClicks(open.first, QStringLiteral("a"));
            if (open.second != nullptr) {
                QTest::keyClicks(open.second, QStringLiteral("b"));  // the mismatch shows
                EXPECT_FALSE(open.mismatch->isHidden());
            }
            // Lets pending layout requests run before the sizes are compared.
            QApplication::processEvents();
            EXPECT_EQ(open.dialog->size(), shown);
            open.dialog->reject();
        });
        run_password_dialog(c.kind, c.tries_left);
    }
}

class PasswordMenuTest : public WindowTest {};

// The item asks for a password at the split and is kept out of the settings file.
TEST_F(PasswordMenuTest, ThePasswordItemEncryptsTheSplitAndIsNotSaved) {
    load_settings(window());
    const std::string source = temp.file("report.doc");
    write_file(source, random_bytes(7000, 7));
    controls().password_encryption->trigger();
    EXPECT_TRUE(controls().password_encryption->isChecked());
    // Checked right after the toggle and again after the split: the settings never hold the item's
    // key.
    EXPECT_EQ(settings_text().find("密码"), std::string::npos);

    // The one password ask gets "pw", and the open-folder question gets no.
    prompter.give_passwords({"pw"});
    prompter.answer({false});  // don't open the folder
    window().set_file_path_text(source);
    controls().split_count->setText(QStringLiteral("2"));
    input_check(window());
    ASSERT_TRUE(controls().split_button->isEnabled()) << window().status_text();
    QTest::mouseClick(controls().split_button, Qt::LeftButton);
    ASSERT_TRUE(command_ended());
    EXPECT_EQ(prompter.password_asks(), std::vector<PasswordAsk>{PasswordAsk::new_password});
    // The manifest's cipher method value parses as a chunk cipher, so the password split wrote
    // encrypted pieces.
    EXPECT_TRUE(parse_chunk_cipher(
        PieceManifest::load(temp.file("report.qorvani")).value(cipher_method_key)));
    EXPECT_EQ(settings_text().find("密码"), std::string::npos);
    // A fresh window starts with the item unchecked, so it is not restored from the settings.
    EXPECT_FALSE(make_window().controls().password_encryption->isChecked());
}

TEST_F(PasswordMenuTest, TheCompatibleCipherSaysItProtectsNothing) {
    EXPECT_NE(controls().encrypt_pieces->toolTip().indexOf(QString::fromUtf8("不保护")), -1);
    // Qt menus hide their actions' tool tips unless toolTipsVisible is set, so without it the
    // warning would never show.
    EXPECT_TRUE(controls().settings_menu->toolTipsVisible());
}

}  // namespace
}  // namespace sundrel::testing
