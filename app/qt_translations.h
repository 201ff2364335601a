#pragma once

#include <QLocale>
#include <QTranslator>
#include <memory>

namespace sundrel {

// Qt's own texts (the file and folder dialogs, the edit boxes' context menus) in the
// language of `locale`, from the translations installed with Qt (qtbase_zh_CN and the
// like). Installed for as long as the returned translator lives; nothing when Qt has
// no translation for the locale. The window's own texts are Chinese in every locale.
std::unique_ptr<QTranslator> install_qt_translations(const QLocale& locale);

}  // namespace sundrel
