/*
 * Sets the look of the whole application: the Fusion style, a silver-grey palette built here, and
 * a list of fonts with Chinese characters at 9 points. Each setting goes to QApplication, so it
 * applies to all the program's widgets and needs the application object to exist first.
 */
#include "app/app_look.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QStyleFactory>

namespace sundrel {

namespace {

QPalette silver_palette() {
    const QColor silver(0xd4, 0xd6, 0xda);
    const QColor light_silver(0xe6, 0xe8, 0xeb);
    const QColor dark_silver(0x9a, 0x9d, 0xa3);
    // Built from the one button colour, the palette derives its other roles (light, dark, shadow
    // and so on); the lines below then override the roles the window relies on.
    QPalette palette(silver);
    palette.setColor(QPalette::Window, silver);
    palette.setColor(QPalette::Button, light_silver);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, light_silver);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::ButtonText, Qt::black);
    palette.setColor(QPalette::Mid, dark_silver);
    palette.setColor(QPalette::Highlight, QColor(0x5b, 0x7f, 0xa8));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    // Only the Disabled group changes here, so greyed-out text shows in dark silver while enabled
    // text stays black.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, dark_silver);
    palette.setColor(QPalette::Disabled, QPalette::Text, dark_silver);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, dark_silver);
    palette.setColor(QPalette::Disabled, QPalette::Base, light_silver);
    return palette;
}

}  // namespace

void apply_app_look() {
    // Fusion draws its controls from the palette roles, so the silver scheme set next shows
    // through on the buttons and frames.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(silver_palette());
    // The first family that has the Chinese characters wins; 9 points as on the
    // desktop the window was designed for.
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei"),
                      QStringLiteral("Source Han Sans SC"), QStringLiteral("Droid Sans Fallback"),
                      QStringLiteral("Sans Serif")});
    font.setPointSize(9);
    QApplication::setFont(font);
}

}  // namespace sundrel
