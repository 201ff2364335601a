/*
 * Tests WindowPrompter against real QMessageBox instances. Each test first queues
 * read_box_then_press on a zero timer and then calls ask, inform or inform_failure, which blocks
 * while its box is open. The timer fires inside that wait, records the open box into a SeenBox and
 * presses a button by its text so the call can return. The order matters: a timer queued after the
 * blocking call would never run while the box is open. The checks cover captions, line breaks,
 * Chinese button texts, application modality without a parent, and the stay-on-top flag.
 */
#include "app/window_prompter.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "tests/app/window_fixture.h"

namespace sundrel::testing {
namespace {

// The defaults are the opposite of what the tests expect for modality and parent, so those checks
// fail if the timer never read a box.
struct SeenBox {
    QString caption;
    QString text;
    QString informative;
    QStringList buttons;
    bool application_modal = false;
    bool has_parent = true;
    bool stays_on_top = false;
};

// Reads the box that is open once the event loop runs, then presses `press`.
void read_box_then_press(SeenBox& seen, const QString& press) {
    // seen is captured by reference, and the whole box is read before any button is pressed.
    QTimer::singleShot(0, [&seen, press] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen.caption = box->windowTitle();
        seen.text = box->text();
        seen.informative = box->informativeText();
        seen.application_modal = box->windowModality() == Qt::ApplicationModal;
        seen.has_parent = box->parentWidget() != nullptr;
        seen.stays_on_top = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        for (QAbstractButton* button : box->buttons()) {
            seen.buttons << button->text();
        }
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == press) {
                button->click();
                return;
            }
        }
        // When no button carries the text, the failure is recorded and the box is closed some
        // other way.
        ADD_FAILURE() << "no button " << press.toStdString();
        box->reject();  // never leave the test waiting on the box
    });
}

TEST(WindowPrompterTest, BoxesAreOwnerlessApplicationModalAndChinese) {
    test_application();
    WindowPrompter prompter;

    SeenBox question;
    read_box_then_press(question, QStringLiteral("否(&N)"));
    // Pressing 否 makes ask return false. The "\r\n" in the message reaches the box as "\n".
    EXPECT_FALSE(prompter.ask("第一行\r\n第二行", "询问：", MessageIcon::question,
                              QuestionId::confirm));
    EXPECT_EQ(question.caption, QStringLiteral("询问："));
    EXPECT_EQ(question.text, QStringLiteral("第一行\n第二行"));
    EXPECT_TRUE(question.application_modal);
    EXPECT_FALSE(question.has_parent);
    EXPECT_TRUE(question.buttons.contains(QStringLiteral("是(&Y)")));
    EXPECT_TRUE(question.buttons.contains(QStringLiteral("否(&N)")));

    SeenBox yes;
    read_box_then_press(yes, QStringLiteral("是(&Y)"));
    // Pressing 是 makes ask return true.
    EXPECT_TRUE(prompter.ask("?", "提示：", MessageIcon::question, QuestionId::confirm));

    SeenBox notice;
    read_box_then_press(notice, QStringLiteral("确定"));
    prompter.inform("完成", "提示：", MessageIcon::information);
    // An inform box has only the 确定 button. With no window on top, it does not carry the
    // stay-on-top flag.
    EXPECT_EQ(notice.buttons, QStringList{QStringLiteral("确定")});
    EXPECT_FALSE(notice.stays_on_top);
}

// A failure's reason stands under the message, which stays as it is; other boxes have none.
TEST(WindowPrompterTest, AFailuresReasonStandsUnderItsMessage) {
    test_application();
    WindowPrompter prompter;
    SeenBox failure;
    read_box_then_press(failure, QStringLiteral("确定"));
    prompter.inform_failure("配置文件写入失败，本次操作取消！", "提示：", MessageIcon::information,
                            "No space left on device");
    EXPECT_EQ(failure.text, QStringLiteral("配置文件写入失败，本次操作取消！"));
    EXPECT_EQ(failure.informative, QStringLiteral("No space left on device"));
    EXPECT_EQ(failure.buttons, QStringList{QStringLiteral("确定")});

    SeenBox without;
    read_box_then_press(without, QStringLiteral("确定"));
    // An empty reason leaves no informative text under the message.
    prompter.inform_failure("完成", "提示：", MessageIcon::information, "");
    EXPECT_TRUE(without.informative.isEmpty());
}

// A box without an owner would open behind a window that stays on top.
TEST(WindowPrompterTest, BoxesStayOnTopWhileAWindowDoes) {
    test_application();
    WindowPrompter prompter;
    // A local widget with the stay-on-top hint is shown while the box opens, and the prompter's
    // box takes the same hint.
    QWidget on_top;
    on_top.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    on_top.show();
    SeenBox seen;
    read_box_then_press(seen, QStringLiteral("确定"));
    prompter.inform("完成", "提示：", MessageIcon::information);
    EXPECT_TRUE(seen.stays_on_top);
}

}  // namespace
}  // namespace sundrel::testing
