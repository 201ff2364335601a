#pragma once

#include <QObject>

namespace sundrel {

// Ctrl+A, and only Ctrl alone with A, selects the whole text of a text box; the key
// then goes on to the box as usual.
class SelectAllFilter : public QObject {
    Q_OBJECT
  public:
    // Watches `box`, a QLineEdit or a QPlainTextEdit; owned by it.
    explicit SelectAllFilter(QObject* box);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace sundrel
