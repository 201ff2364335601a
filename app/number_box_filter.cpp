#include "app/number_box_filter.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

#include "foundation/number_text.h"

namespace sundrel {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

std::size_t skip_blanks(std::string_view text, std::size_t at) {
    while (at < text.size() && is_blank(text[at])) {
        ++at;
    }
    return at;
}

std::size_t skip_digits(std::string_view text, std::size_t at) {
    while (at < text.size() && is_digit(text[at])) {
        ++at;
    }
    return at;
}

}  // namespace

std::string normal_count_text(std::string_view text) {
    std::size_t at = skip_blanks(text, 0);
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // Held to the range of 32 bits digit by digit, so any number of digits is safe.
    constexpr std::int64_t highest = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t lowest = std::numeric_limits<std::int32_t>::min();
    std::int64_t value = 0;
    for (; at < text.size() && is_digit(text[at]); ++at) {
        value = std::min<std::int64_t>(value * 10 + (text[at] - '0'), -lowest);
    }
    value = negative ? -value : std::min(value, highest);
    return value == 0 ? std::string() : number_text(value);
}

std::string normal_size_text(std::string_view text) {
    const std::size_t start = skip_blanks(text, 0);
    std::size_t at = start;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    const std::size_t mantissa = at;
    std::size_t end = skip_digits(text, at);
    bool has_digit = end > at;
    if (end < text.size() && text[end] == '.') {
        const std::size_t fraction_end = skip_digits(text, end + 1);
        has_digit = has_digit || fraction_end > end + 1;
        end = fraction_end;
    }
    double value = 0.0;
    if (has_digit) {
        // An exponent counts only with at least one digit.
        bool tiny = false;
        if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
            std::size_t exponent = end + 1;
            if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) {
                tiny = text[exponent] == '-';
                ++exponent;
            }
            const std::size_t exponent_end = skip_digits(text, exponent);
            if (exponent_end > exponent) {
                end = exponent_end;
            } else {
                tiny = false;
            }
        }
        // from_chars doesn't follow the C locale that the toolkit switches to.
        const auto result = std::from_chars(text.data() + mantissa, text.data() + end, value);
        if (result.ec == std::errc::result_out_of_range) {
            // The largest double, not "inf": no spelled-out infinity in the box.
            value = tiny ? 0.0 : std::numeric_limits<double>::max();
        }
    }
    // Without a digit there is no number, and so no sign either.
    if (negative && has_digit) {
        value = -value;
    }
    const std::string normal = real_text(value);
    return normal == "0" ? std::string() : normal;
}

NumberBoxFilter::NumberBoxFilter(QLineEdit* box, NumberKind kind)
    : QObject(box), box_(box), kind_(kind) {
    box->installEventFilter(this);
    // Composed input would bypass the key filter.
    box->setAttribute(Qt::WA_InputMethodEnabled, false);
}

bool NumberBoxFilter::accepts(NumberKind kind, char32_t character) {
    if (character >= U'0' && character <= U'9') {
        return true;
    }
    if (character == U'-') {
        return true;
    }
    return kind == NumberKind::decimal && character == U'.';
}

void NumberBoxFilter::normalise() {
    const std::string text = box_->text().toStdString();
    const std::string normal =
        kind_ == NumberKind::whole ? normal_count_text(text) : normal_size_text(text);
    if (normal == text) {
        return;
    }
    const int caret = box_->cursorPosition();
    box_->setText(QString::fromStdString(normal));
    box_->setCursorPosition(std::min(caret, static_cast<int>(box_->text().size())));
}

bool NumberBoxFilter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == box_ && event->type() == QEvent::FocusOut) {
        // The box's own context menu takes the focus for a moment without leaving it:
        // rewriting then would turn "1." into "1" before a paste finishes the number.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
            normalise();
        }
    } else if (watched == box_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString typed = key->text();
        const bool control =
            (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
        // Control keys carry no printable text; they always reach the box.
        if (!control && !typed.isEmpty() && typed.at(0).isPrint()) {
            for (const char32_t character : typed.toUcs4()) {
                if (!accepts(kind_, character)) {
                    return true;
                }
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace sundrel
