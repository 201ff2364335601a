// The input rules of the count and size boxes.
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include "app/number_box_filter.h"
#include "tests/app/window_fixture.h"

namespace sundrel::testing {
namespace {

struct NormalCase {
    const char* text;
    const char* normal;
};

// The cases show how a count is read: leading zeros go ("007" → "7"), a zero reads as empty, "-0"
// included, and only the leading digits count ("12abc" → "12", "1.9" → "1"). A single sign is
// taken, so "--3" reads nothing. Values past 32 bits are held to its limits, so "2147483648" →
// "2147483647" and "-2147483649" → "-2147483648".
TEST(NormalCountText, ReadsADecimalIntegerHeldTo32Bits) {
    const NormalCase cases[] = {
        {"007", "7"},
        {"0", ""},
        {"-", ""},
        {"", ""},
        {"12abc", "12"},
        {"  42", "42"},
        {"+5", "5"},
        {"-17", "-17"},
        {"--3", ""},
        {"1.9", "1"},
        {"2147483647", "2147483647"},
        {"2147483648", "2147483647"},
        {"99999999999999999999999", "2147483647"},
        {"-2147483648", "-2147483648"},
        {"-2147483649", "-2147483648"},
        {"abc", ""},
        {"-0", ""},
    };
    for (const NormalCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(normal_count_text(c.text), c.normal);
    }
}

// The cases show how a size is read. "1.50" → "1.5", ".5" → "0.5", a zero reads as empty but "-0"
// keeps its sign, and reading stops at the first character that cannot go on a number, so "1.5.5"
// → "1.5" and a bare "1e" or "1e+" falls back to "1". "1e-400" gives empty as a zero does, and
// "1e400" is held to the largest double, written with 13 significant digits.
TEST(NormalSizeText, ReadsADecimalReal) {
    const NormalCase cases[] = {
        {"1.50", "1.5"},  {".5", "0.5"},
        {"0", ""},        {"0.0", ""},
        {"", ""},         {"-0", "-0"},
        {"-", ""},        {".", ""},
        {"2.", "2"},      {"  3.25", "3.25"},
        {"1e3", "1000"},  {"1E-2", "0.01"},
        {"1e", "1"},      {"1e+", "1"},
        {"1.5.5", "1.5"}, {"-2.5-", "-2.5"},
        {"12abc", "12"},  {"1d3", "1"},                      // only e and E start an exponent here
        {"0x10", ""},                                        // no hexadecimal
        {"1e-400", ""},   {"1e400", "1.797693134862e+308"},  // the largest double, never "inf"
    };
    for (const NormalCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(normal_size_text(c.text), c.normal);
    }
}

using NumberBoxTest = WindowTest;

// Types the text as key presses, also characters that have no key of their own.
void type_text(QWidget* box, const QString& text) {
    // ASCII characters get the upper-case code that Qt's key values use for letters. Any other
    // character goes with Qt::Key_unknown but still carries its own text, so the filter has to
    // judge the text and not the key.
    for (const QChar character : text) {
        const int key = character.unicode() < 128 ? QChar(character).toUpper().unicode()
                                                  : static_cast<int>(Qt::Key_unknown);
        // Sent straight to the box, so the test does not depend on which widget holds the focus.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(character));
        QCoreApplication::sendEvent(box, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(character));
        QCoreApplication::sendEvent(box, &release);
    }
}

// The count box keeps digits and the minus sign but drops '.', blanks and letters, while the size
// box also keeps '.'. Full-width letters and digits such as "ＡＢ１" are refused, so only ASCII
// digits pass.
TEST_F(NumberBoxTest, TypingKeepsOnlyTheCharactersOfTheKind) {
    struct Case {
        QLineEdit* box;
        const char* typed;
        const char* kept;
    };
    const Case cases[] = {
        {controls().split_count, "1a2. 3-x", "123-"},
        {controls().split_size, "1a2. 3-x", "12.3-"},
        {controls().split_count, "ＡＢ１", ""},
    };
    show_active();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Cleared first, so the kept text comes from this case's typing alone.
        c.box->clear();
        c.box->setFocus();
        type_text(c.box, QString::fromUtf8(c.typed));
        EXPECT_EQ(c.box->text(), QString::fromUtf8(c.kept));
    }
}

// Backspace and an insert as a paste does it both get past the key filter. The "ab" stays until
// the box is left and its text is rewritten.
TEST_F(NumberBoxTest, ControlKeysAndPastedTextPass) {
    QLineEdit* box = controls().split_count;
    show_active();
    box->setFocus();
    QTest::keyClicks(box, "123");
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(box->text(), QStringLiteral("12"));
    box->insert(QStringLiteral("ab"));  // as a paste does
    EXPECT_EQ(box->text(), QStringLiteral("12ab"));
}

// The carets fit a position kept but held within the new text: 3 in the 8-character "00012abc"
// becomes 2 in the 2-character "12", and 1 in "1.50" stays 1 in "1.5".
TEST_F(NumberBoxTest, LeavingTheBoxRewritesItsTextInNormalFormKeepingTheCaret) {
    QLineEdit* count = controls().split_count;
    QLineEdit* size = controls().split_size;
    // Both boxes are enabled, because a disabled widget cannot take the focus the test moves
    // between them.
    count->setEnabled(true);
    size->setEnabled(true);
    show_active();
    count->setText(QStringLiteral("00012abc"));
    count->setCursorPosition(3);
    count->setFocus();
    size->setFocus();  // count loses the focus
    // The focus-out handling has to run before the text is read.
    run_pending_events();
    EXPECT_EQ(count->text(), QStringLiteral("12"));
    EXPECT_EQ(count->cursorPosition(), 2);

    size->setText(QStringLiteral("1.50"));
    size->setCursorPosition(1);
    count->setFocus();
    run_pending_events();
    EXPECT_EQ(size->text(), QStringLiteral("1.5"));
    EXPECT_EQ(size->cursorPosition(), 1);
}

// The box's context menu takes the focus without the box being left: "1." must stay
// so that a paste can finish the number.
TEST_F(NumberBoxTest, AFocusLossToItsOwnMenuRewritesNothing) {
    QLineEdit* size = controls().split_size;
    size->setEnabled(true);
    show_active();
    size->setText(QStringLiteral("1."));
    // A focus loss for a popup leaves "1." as typed. A loss for any other reason, here Tab,
    // rewrites it to "1".
    QFocusEvent to_menu(QEvent::FocusOut, Qt::PopupFocusReason);
    QCoreApplication::sendEvent(size, &to_menu);
    EXPECT_EQ(size->text(), QStringLiteral("1."));
    QFocusEvent leaving(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(size, &leaving);
    EXPECT_EQ(size->text(), QStringLiteral("1"));
}

// An already normal "15" is not set again, so the caret at 1 is not moved by a rewrite.
TEST_F(NumberBoxTest, ANormalTextIsLeftAlone) {
    QLineEdit* count = controls().split_count;
    show_active();
    count->setText(QStringLiteral("15"));
    count->setCursorPosition(1);
    count->setFocus();
    controls().file_path->setFocus();
    run_pending_events();
    EXPECT_EQ(count->text(), QStringLiteral("15"));
    EXPECT_EQ(count->cursorPosition(), 1);
}

}  // namespace
}  // namespace sundrel::testing
