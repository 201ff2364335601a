#pragma once

#include <QObject>
#include <string>
#include <string_view>

class QLineEdit;

namespace sundrel {

// The normal form of the count box: a decimal integer (leading white space, an
// optional sign, digits up to the first other character), held to 32 bits; 0 gives
// the empty text.
std::string normal_count_text(std::string_view text);

// The normal form of the size box: a decimal real (leading white space, an optional
// sign, digits with an optional fraction and an optional e/E exponent) as real_text;
// exactly "0" gives the empty text.
std::string normal_size_text(std::string_view text);

enum class NumberKind { whole, decimal };

// Keeps a number box to its kind: typed characters that can't belong to the number are
// refused (control keys and pasted text pass), and the text is rewritten in its normal
// form when the box loses the focus.
class NumberBoxFilter : public QObject {
    Q_OBJECT
  public:
    NumberBoxFilter(QLineEdit* box, NumberKind kind);

    // Whether a typed character belongs to the kind of number.
    static bool accepts(NumberKind kind, char32_t character);
    // Rewrites the box's text in its normal form if that differs, keeping the caret.
    void normalise();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLineEdit* box_;
    NumberKind kind_;
};

}  // namespace sundrel
