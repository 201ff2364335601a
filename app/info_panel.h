#pragma once

#include <QColor>
#include <QFrame>
#include <string>

namespace sundrel {

// The file-information panel: a text in a thin border, starting at the top and wrapped
// at the right edge, also inside long paths that have no blank to break at. Its text
// keeps the program's CR LF line breaks; empty lines are drawn at half height.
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

    // The height the text takes, and the height it may take without being cut off.
    int text_height() const;
    int room() const { return static_cast<int>(text_area().height()); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // Lays the text out, and draws it when given a painter; gives its height.
    qreal draw_text(QPainter* painter) const;
    QRectF text_area() const;

    std::string text_;
    QString shown_;
    QColor colour_ = Qt::black;
};

}  // namespace sundrel
