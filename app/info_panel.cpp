/*
 * Draws a wrapped text inside a framed panel. set_text turns line breaks into Unicode line
 * separators and repaints. draw_text splits the text on those separators and lays out each
 * paragraph, wrapping at word boundaries or anywhere, within the text area. It returns the total
 * height and draws only when given a painter, so text_height and paintEvent share one layout. The
 * setters return early on unchanged values, which spares repaints.
 */
#include "app/info_panel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <QtMath>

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
    // CR LF is replaced before a lone LF; in the other order each CR LF would leave a CR behind.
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

int InfoPanel::text_height() const {
    return qCeil(draw_text(nullptr));
}

void InfoPanel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setPen(colour_);
    draw_text(&painter);
}

qreal InfoPanel::draw_text(QPainter* painter) const {
    const QRectF area = text_area();
    const QFontMetricsF metrics(font());
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    qreal top = 0;
    for (const QString& paragraph : shown_.split(QChar::LineSeparator)) {
        if (paragraph.isEmpty()) {
            // The empty lines only separate the facts: at half height the nine lines of
            // a file's information fit the panel in the taller fonts of this desktop.
            top += metrics.height() / 2;
            continue;
        }
        QTextLayout layout(paragraph, font());
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(area.width());
            // Positions are relative to the area's top-left corner, which draw adds as an offset,
            // and top carries the running height across paragraphs.
            line.setPosition(QPointF(0, top));
            top += line.height();
        }
        layout.endLayout();
        if (painter != nullptr) {
            layout.draw(painter, area.topLeft());
        }
    }
    return top;
}

QRectF InfoPanel::text_area() const {
    // The text area sits two pixels in from the sides and one from the top and bottom, inside the
    // frame's contents rect.
    return QRectF(contentsRect()).adjusted(2, 1, -2, -1);
}

}  // namespace sundrel
