#include "app/info_panel.h"

#include <QPainter>
#include <QTextOption>

namespace sundrel {

InfoPanel::InfoPanel(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
}

void InfoPanel::set_text(const std::string& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    shown_ = QString::fromStdString(text);
    shown_.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    shown_.replace(QChar('\n'), QChar::LineSeparator);
    update();
}

void InfoPanel::set_point_size(int points) {
    if (font().pointSize() == points) {
        return;
    }
    QFont changed = font();
    changed.setPointSize(points);
    setFont(changed);
    update();
}

void InfoPanel::set_text_colour(const QColor& colour) {
    if (colour == colour_) {
        return;
    }
    colour_ = colour;
    update();
}

void InfoPanel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setPen(colour_);
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    painter.drawText(QRectF(contentsRect()).adjusted(2, 1, -2, -1), shown_, option);
}

}  // namespace sundrel
