/*
 * Adds select-all on Ctrl+A to one text box through an event filter that is the box's child, so
 * the filter goes away with the box.
 */
#include "app/select_all_filter.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace sundrel {

SelectAllFilter::SelectAllFilter(QObject* box) : QObject(box) {
    box->installEventFilter(this);
}

bool SelectAllFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only these four modifiers count, so e.g. Ctrl+Shift+A doesn't select.
        const auto held = key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier |
                                              Qt::AltModifier | Qt::MetaModifier);
        if (key->key() == Qt::Key_A && held == Qt::ControlModifier) {
            if (auto* line = qobject_cast<QLineEdit*>(watched)) {
                line->selectAll();
            } else if (auto* text = qobject_cast<QPlainTextEdit*>(watched)) {
                text->selectAll();
            }
        }
    }
    // The event is never consumed here.
    return QObject::eventFilter(watched, event);
}

}  // namespace sundrel
