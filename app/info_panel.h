#pragma once

#include <QColor>
#include <QFrame>
#include <string>

namespace sundrel {

// The file-information panel: a text in a thin border, starting at the top and wrapped
// at the right edge, also inside long paths that have no blank to break at. Its text
// keeps the program's CR LF line breaks.
class InfoPanel : public QFrame {
    Q_OBJECT
  public:
    explicit InfoPanel(QWidget* parent);

    const std::string& text() const { return text_; }
    void set_text(const std::string& text);
    int point_size() const { return font().pointSize(); }
    void set_point_size(int points);
    QColor text_colour() const { return colour_; }
    void set_text_colour(const QColor& colour);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::string text_;
    QString shown_;
    QColor colour_ = Qt::black;
};

}  // namespace sundrel
